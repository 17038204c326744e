/*
 * Builds the web addresses behind the content menu: a listing for each kind and two fixed tables
 * of recommended downloads. Every address is put together on request from a host that an
 * environment variable can replace.
 */
#include "Library.h"

namespace vorn::ui
{

namespace
{
juce::String hostSetting (const char* variable, const char* fallback)
{
    // A value of nothing but blanks counts as unset after the trim. The value replaces the host
    // alone, since the callers add the scheme and the path themselves.
    const auto over = juce::SystemStats::getEnvironmentVariable (variable, {}).trim();
    return over.isNotEmpty() ? over : juce::String (fallback);
}
} // namespace

juce::String Library::toneSiteHost() { return hostSetting ("VORN_TONE_HOST", "tone3000.com"); }
juce::String Library::irAuthorHost() { return hostSetting ("VORN_IR_AUTHOR_HOST", "harrowick.com"); }
juce::String Library::irFirmHost() { return hostSetting ("VORN_IR_FIRM_HOST", "origineffects.com"); }

juce::String Library::siteListingAddress (Kind kind)
{
    // Both listings use the same order; any kind other than captures gets the one with the gear
    // filter.
    return "https://" + toneSiteHost()
           + (kind == captures ? "/search?order=downloads-all-time" : "/search?gear=ir&order=downloads-all-time");
}

std::vector<Library::Link> Library::recommendedCaptures()
{
    // The authors' site names are on each page; the menu does not repeat them.
    const auto tones = "https://" + toneSiteHost() + "/tones/";
    return {
        { "Fender Deluxe Reverb (A2)", "(see page)", tones + "fender-deluxe-reverb-a2-65227", "clean amp + cab, ~70K downloads" },
        { "The Best \"5150-Style Pedal\" Ever", "(see page)", tones + "the-best-jxw-pedal-ever-40979",
          "5150 III head + Deluxe + pedal" },
        { "Marshall JCM800", "(see page)", tones + "marshall-jcm800-5612", "crunch amp + cab (A2)" },
        { "Fender Deluxe 65", "(see page)", tones + "fender-deluxe-40179", "clean amp + cab (A2)" },
        { "Dumble ODS", "(see page)", tones + "dumble-34528", "clean amp + cab" },
        { "6505 Full Pack", "(see page)", tones + "6505-full-pack-70977", "high gain" },
    };
}

std::vector<Library::Link> Library::recommendedIrs()
{
    // The first entry lives on the capture site and the other two on the makers' own hosts, so the
    // three addresses follow three different variables.
    return {
        { "Marshall 1960BV V30 and G12T-75", "(see page)",
          "https://" + toneSiteHost() + "/tones/marshall-1960bv-v30-and-g12t75-51086", "4x12 IRs" },
        { "Harrowick's Emerald Pack (Marshall 1960AX Greenback)", "Harrowick", "https://" + irAuthorHost() + "/",
          "free 4x12 IRs (Brutal Pack is bundled)" },
        { "Origin Effects IR Cab Library", "Origin Effects", "https://" + irFirmHost() + "/product/ir-cab-library/",
          "142 free IRs, 7 classic cabs (no redistribution)" },
    };
}

} // namespace vorn::ui
