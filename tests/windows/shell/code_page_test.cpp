// The run holds to the ANSI code page it asked for, before any test: whether the plug-in's
// texts and the host's read right depends on it.
#include "code_pages.h"

namespace {

testing::Environment* const kCodePage = testing::AddGlobalTestEnvironment(new tevtest::ExpectedCodePage);

}  // namespace
