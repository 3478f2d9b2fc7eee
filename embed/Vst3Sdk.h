#pragma once

// The VST3 SDK's interfaces as JUCE ships them (its SDK folder is on the VST3 target's include path in
// JUCE 7 and 8 alike; the plug-in's own entry code uses no other part).

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wsign-conversion", "-Wextra-semi",
                                     "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wfloat-equal", "-Wold-style-cast")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
