# JUCE's generated getNamedResourceOriginalFilename passes its argument straight to strcmp, so a
# null name crashes. Add the missing null test; a generator that already has one is left alone.
file (READ "${FILE}" source)
string (REPLACE "if (strcmp (namedResourceList[i], resourceNameUTF8) == 0)"
                "if (resourceNameUTF8 != nullptr && strcmp (namedResourceList[i], resourceNameUTF8) == 0)"
                guarded "${source}")
if (NOT guarded STREQUAL source)
    file (WRITE "${FILE}" "${guarded}")
endif()
