/*
 * Picks each bilingual text by the current interface language and formats the balance readout; the
 * constant text pairs used across the editor are defined here. Each Bilingual holds two UTF-8 C
 * strings and converts the chosen one to a juce::String on every call. As a result, a language
 * switch shows the next time a text is set or painted.
 */
#include "editor/EditorTexts.h"

#include "processor/GlobalSettings.h"

namespace texts
{

// Both members are read as UTF-8, so any non-ASCII letter must be written as its escaped bytes.
juce::String Bilingual::in (bool inEnglish) const { return juce::String::fromUTF8 (inEnglish ? english : spanish); }

// Reads the global setting on each call; no language is cached here, so callers that set texts
// once must set them again after a switch.
juce::String Bilingual::get() const { return in (isUiEnglish()); }

juce::String balanceValue (float balance)
{
    // The value is rounded before any test, so −0.4 rounds to 0 and shows "C", while −34.6 rounds
    // to −35 and shows "L 35". The sign picks the side and the magnitude is printed without it.
    const int n = juce::roundToInt (balance);
    return n == 0 ? juce::String ("C") : (n < 0 ? "L " + juce::String (-n) : "R " + juce::String (n));
}

// U+2212 minus is "\xe2\x88\x92", U+00B7 middle dot "\xc2\xb7", U+00D7 "\xc3\x97" (×, as in 4×),
// U+00B1 "\xc2\xb1" (±); Spanish letters are plain UTF-8.

const Bilingual langButton { "EN", "ES" };

const Bilingual langTooltip { "Language: English (click for Spanish)", "Idioma: espa\xc3\xb1ol (pulsa para ingl\xc3\xa9s)" };

const Bilingual invLTooltip { "Inverts the polarity of the left channel", "Invierte la polaridad del canal izquierdo" };

const Bilingual invRTooltip { "Inverts the polarity of the right channel", "Invierte la polaridad del canal derecho" };

const Bilingual monoTooltip { "Sums to mono: (L + R) / 2 on both sides", "Suma a mono: (L + R) / 2 por los dos lados" };

// clang-format off
const Bilingual trimTooltip {
    "Gain, \xe2\x88\x92" "24 to +24 dB\nDrag \xc2\xb7 Shift + drag = fine \xc2\xb7 double-click = type \xc2\xb7 Alt + click = 0 dB",
    "Ganancia, de \xe2\x88\x92" "24 a +24 dB\nArrastrar \xc2\xb7 Shift + arrastrar = fino \xc2\xb7 doble clic = escribir \xc2\xb7 Alt + clic = 0 dB"
};
// clang-format on

const Bilingual balanceTooltip { "Balance: lowers the opposite side\nShift + drag = fine \xc2\xb7 double-click = centre",
                                 "Balance: baja el lado contrario\nShift + arrastrar = fino \xc2\xb7 doble clic = centro" };

const Bilingual meterTooltip {
    "Output true peak and its maximum since the last reset\nClick = reset the maximum",
    "True peak de la salida y su m\xc3\xa1ximo desde el \xc3\xbaltimo reinicio\nClic = reiniciar el m\xc3\xa1ximo"
};

// The language button shows the language now in force, not the one a click switches to.
const Bilingual subtitle { "GAIN", "GANANCIA" };

const Bilingual footer { "latency 0 \xc2\xb7 output true peak 4\xc3\x97 (BS.1770)",
                         "latencia 0 \xc2\xb7 true peak 4\xc3\x97 (BS.1770) de la salida" };

// clang-format off
const Bilingual infoMessage {
    "Gain utility by Corvanthelle. Free.\n\n\xc2\xb1" "24 dB TRIM, per-channel polarity, balance and mono sum, with the output "
    "true peak (BS.1770, 4\xc3\x97) so you know where you are. Click the meter to reset the maximum.",
    "Utilidad de ganancia de Corvanthelle. Gratis.\n\nTRIM de \xc2\xb1" "24 dB, polaridad por canal, balance y suma a mono, con el "
    "true peak de la salida (BS.1770, 4\xc3\x97) para saber d\xc3\xb3nde est\xc3\xa1s. Clic en el medidor para reiniciar el m\xc3\xa1ximo."
};
// clang-format on

const Bilingual infoClose { "Close", "Cerrar" };

} // namespace texts
