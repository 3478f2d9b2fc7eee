#pragma once

#include <juce_core/juce_core.h>

/** Every word the editor shows, in one place so a translator sees each pair at once. A text that
    depends on the language is chosen when it is set or painted; nothing keeps a copy. */
namespace texts
{

struct Bilingual
{
    const char* english;
    const char* spanish;

    /** The text in the interface language in force now. */
    juce::String get() const;
    juce::String in (bool inEnglish) const;
};

// The same in both languages.
inline constexpr const char* polarityLeft = "\xc3\x98 L"; // Ø L
inline constexpr const char* polarityMono = "\xc3\x98"; // Ø
inline constexpr const char* polarityRight = "\xc3\x98 R"; // Ø R
inline constexpr const char* mono = "MONO";
inline constexpr const char* info = "?";
inline constexpr const char* title = "DORVI";
inline constexpr const char* trimCaption = "TRIM";
inline constexpr const char* balanceCaption = "BALANCE";
inline constexpr const char* meterCaption = "TRUE PEAK";
inline constexpr const char* infoTitle = "DORVI " JucePlugin_VersionString;

/** The balance as the editor shows it: "C" at the centre, else the side and the distance from
    it ("L 35", "R 100"). */
juce::String balanceValue (float balance);

extern const Bilingual langButton;
extern const Bilingual langTooltip;
extern const Bilingual invLTooltip;
extern const Bilingual invRTooltip;
extern const Bilingual monoTooltip;
extern const Bilingual trimTooltip;
extern const Bilingual balanceTooltip;
extern const Bilingual meterTooltip;
extern const Bilingual subtitle;
extern const Bilingual footer;
extern const Bilingual infoMessage;
extern const Bilingual infoClose;

} // namespace texts
