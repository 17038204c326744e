/*
 * Brings a processor to the sound a rig tree describes. apply() checks the tree's type and hands
 * it to an Applier that lives for one call: parameters come first, since the migrations and
 * several state properties read them back from the processor, then the files, chain B and the main
 * processor's state properties, and the non-realtime sync comes last so that it sees the finished
 * state. Whatever the rig leaves out is mostly reset to a default or to a value implied by its
 * age, so little of the previous rig survives. Files that cannot be found collect in one list,
 * which becomes the returned message.
 */
#include "RigTreeApply.h"
#include "PlainValue.h"
#include "VarInt.h"

#include "CaptureSearch.h"
#include "PedalOrder.h"
#include "PostCabOrder.h"
#include "engine/Params.h"
#include "engine/VornProcessor.h"
#include "engine/factory/RigMigrations.h"
#include "engine/factory/RigParamClasses.h"
#include "store/SafeParse.h"

#include <cmath>

namespace vorn
{
namespace
{
int intProperty (const juce::ValueTree& tree, const juce::Identifier& id, int fallback)
{
    return intOr (tree.getProperty (id), fallback);
}

// "/a/b/c.wav" gives "c.wav"; text without a slash comes back whole.
juce::String fileNameOf (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false);
}

/** An absolute path ("/..." or "~/...") naming a regular file. */
bool isUsableAbsolute (const juce::String& s)
{
    return (s.startsWithChar ('/') || s.startsWithChar ('~')) && SafeParse::isRegularFile (juce::File (s));
}

/** Sets a parameter to a normalised value inside a change gesture, only when it differs. */
void setInGesture (juce::RangedAudioParameter& param, float target)
{
    // Equal values return before the gesture opens, so a host sees no touch on parameters that the
    // rig leaves where they are. A NaN compares unequal and is therefore overwritten.
    const float current = param.getValue();
    if (current == target && ! std::isnan (current))
        return;
    param.beginChangeGesture();
    param.setValueNotifyingHost (target);
    param.endChangeGesture();
}

// Takes a plain value, not a normalised one, and notifies the host without a gesture; an unknown
// identifier is ignored.
void setPlainQuiet (VornProcessor& p, const juce::String& id, float value)
{
    if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter (id)))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

class Applier
{
public:
    // params and files are looked up through the member rig, so rig must stay declared before
    // them. A tree without PARAMS or FILES yields invalid children that read as having no
    // properties: parameters go to their defaults and files count as none.
    Applier (VornProcessor& processor, const juce::ValueTree& rigTree)
        : p (processor), rig (rigTree), params (rig.getChildWithName ("PARAMS")), files (rig.getChildWithName ("FILES"))
    {
    }

    juce::String run()
    {
        // The next steps depend on this one: brightMigration() reads ampBright, ampModel and anOn
        // from the processor, and adoptBinaryVersion() is given the dbOn just set.
        parameters();
        brightMigration();
        p.adoptBinaryVersion (rig.getProperty ("dbVer"), plain (p, "dbOn") > 0.5f);
        // A rig that doesn't list fxLoop gets it at 0, whatever default parameters() has just
        // given it.
        if (! params.hasProperty ("fxLoop"))
            if (auto* loop = p.apvts.getParameter ("fxLoop"))
                loop->setValueNotifyingHost (0.0f);
        tempo();
        ampCapture();
        p.restoreCaptureFolder (files.getProperty ("capFolder").toString(), intProperty (files, "capFolderIndex", -1));
        pedalCaptures();
        cabIrs();
        spaceIr();
        // A missing fmtV counts as 1, so a rig without the number is treated as the oldest format.
        if (const int fmtV = intProperty (rig, "fmtV", 1); fmtV <= 2)
            p.migrateLegacyShimmer (fmtV);
        chainB();
        if (! p.isChainB)
            stateProperties();
        p.migrateRizuvirurBassLeak();
        p.syncNonRealtimeState();

        if (missing.isEmpty())
            return {};
        return RigTreeApply::kMissingFiles + missing.joinIntoString (", ");
    }

private:
    VornProcessor& p;
    juce::ValueTree rig;
    juce::ValueTree params, files;
    juce::StringArray missing;

    /** The rig's file for `key`: none for an empty entry; otherwise the file when the entry is an
        absolute path to a regular file, else its name goes on the missing list. */
    juce::File resolve (const juce::String& key)
    {
        const auto s = files.getProperty (juce::Identifier (key)).toString();
        if (s.isEmpty())
            return {};
        if (isUsableAbsolute (s))
            return juce::File (s);
        // Each call for a missing file adds an entry, so a key must be resolved once per apply.
        missing.add (fileNameOf (s));
        return {};
    }

    void parameters()
    {
        const int fmtV = intProperty (rig, "fmtV", 1);
        for (auto* raw : p.getParameters())
        {
            auto* param = dynamic_cast<juce::RangedAudioParameter*> (raw);
            if (param == nullptr)
                continue;
            const auto id = param->getParameterID();
            // These keep their present value and aren't reset to defaults; for chain B the forced
            // ones are left to forceChainBRouting(), which the main processor calls once chain B's
            // rig is in.
            if (isPresetGlobal (id) || (p.isChainB && isChainBForced (id)))
                continue;

            // The starting point for a parameter the rig doesn't list or whose value cannot be
            // used.
            float target = param->getDefaultValue();
            if (const auto* stored = params.getPropertyPointer (id))
            {
                const double value = doubleOr (*stored, std::numeric_limits<double>::quiet_NaN());
                // Numbers from a file: a non-finite one cannot be a position, so it takes the
                // default; others are held to the normalised range the parameter converts from.
                if (std::isfinite (value))
                {
                    target = juce::jlimit (0.0f, 1.0f, (float) value);
                    if (fmtV <= 3 && id == "outGain")
                    {
                        // Rigs before format 4 kept the output gain as a position on -36..12 dB.
                        const double db = juce::jlimit (-36.0, 12.0, 48.0 * value - 36.0);
                        // A stored 0.75 means 48 * 0.75 - 36 = 0 dB, which is converted to
                        // wherever 0 dB lies on the parameter's current range. The dB value comes
                        // from the unclamped number, so it needs its own limit: 1.5 would give 36
                        // and is held to 12.
                        target = param->convertTo0to1 ((float) db);
                    }
                }
            }
            // Through the parameter's own grid, so a stored value between two steps counts as
            // the step it plays.
            target = param->convertTo0to1 (param->convertFrom0to1 (target));
            setInGesture (*param, target);
        }
    }

    void brightMigration()
    {
        // A rig that carries brightV, whatever its value, keeps ampBright as stored. Without it, a
        // lit ampBright is switched off only when ampModel rounds to 3 or anOn is on.
        if (rig.hasProperty ("brightV") || plain (p, "ampBright") <= 0.5f)
            return;
        if (juce::roundToInt (plain (p, "ampModel")) == 3 || plain (p, "anOn") > 0.5f)
            if (auto* bright = p.apvts.getParameter ("ampBright"))
                setInGesture (*dynamic_cast<juce::RangedAudioParameter*> (bright), 0.0f);
    }

    void tempo()
    {
        // A missing or unreadable tempo leaves the current one running; a readable one is held to
        // 30..300, so 500 plays as 300.
        if (! rig.hasProperty ("bpm"))
            return;
        const double bpm = doubleOr (rig.getProperty ("bpm"), std::numeric_limits<double>::quiet_NaN());
        if (std::isfinite (bpm))
            p.tempoBpm.exchange (juce::jlimit (30.0, 300.0, bpm));
    }

    void ampCapture()
    {
        const auto s = files.getProperty ("ampCapture").toString();
        juce::File candidate;
        if (isUsableAbsolute (s))
            candidate = juce::File (s);
        else if (s.isNotEmpty())
            candidate = CaptureSearch::findCaptureByName (s, files.getProperty ("capFolder").toString());

        if (candidate != juce::File() && SafeParse::isRegularFile (candidate) && ! CaptureSearch::isTestCapture (candidate))
        {
            p.requestReprepareBothChains();
            const auto result = p.frontSlots[(size_t) VornProcessor::captureAmpSlot].load (candidate);
            // The result is passed on whether or not the load succeeded, and the method returns,
            // so a file that was found never reaches the fallback below.
            p.finishAmpCaptureLoad (candidate, result, false);
            return;
        }

        p.clearAmpCapture();
        // The fallback must run before ampModel is read, so that the message names the amp
        // switched to. An entry is added only when the fallback returns text.
        if (p.fallbackFromMissingCapture (s).isNotEmpty())
            missing.add (fileNameOf (s) + " (amp switched to " + ampNames()[juce::roundToInt (plain (p, "ampModel"))] + ")");
    }

    void pedalCaptures()
    {
        for (int n = 0; n < 4; ++n)
        {
            const auto file = resolve ("pedalCapture" + juce::String (n));
            // A test capture fails this check without joining the missing list, and its slot is
            // cleared like an empty one.
            if (file != juce::File() && ! CaptureSearch::isTestCapture (file))
            {
                p.loadPedalCapture (n, file);
                continue;
            }
            p.clearPedalCapture (n);
        }
    }

    /** The rig names the very IR the mic plays, but its file has left the disk (a folder
        removed meanwhile): the mic keeps it. Reloading cannot work and clearing would take away
        what the rig asks for, as an undo step or an A/B slot of the same rig does. */
    bool keepsPlayingIr (const juce::String& key, const juce::String& held)
    {
        // The text must match the held path exactly; an empty entry never keeps an IR, so it still
        // clears the mic.
        const auto s = files.getProperty (juce::Identifier (key)).toString();
        return s.isNotEmpty() && s == held && ! SafeParse::isRegularFile (juce::File (s));
    }

    void cabIrs()
    {
        for (int mic = 0; mic < 2; ++mic)
        {
            const auto key = "ir" + juce::String (mic);
            // Asked before resolve(), which would put the absent file on the missing list, after
            // which the mic would be cleared.
            if (keepsPlayingIr (key, p.irPaths[(size_t) mic]))
                continue;
            const auto file = resolve (key);
            if (file != juce::File())
                p.loadIr (mic, file);
            else
                p.clearIr (mic);
        }

        // keys[0] belongs to irBPath and keys[1] to irB2Path. Unlike the first IRs, these are
        // cleared only when one is held, and loadIrB() takes the file before the mic.
        const char* keys[] = { "irB", "irB2" };
        for (int mic = 0; mic < 2; ++mic)
        {
            if (keepsPlayingIr (keys[mic], mic == 0 ? p.irBPath : p.irB2Path))
                continue;
            const auto file = resolve (keys[mic]);
            if (file != juce::File())
                p.loadIrB (file, mic);
            else if ((mic == 0 ? p.irBPath : p.irB2Path).isNotEmpty())
                p.clearIrB (mic);
        }
    }

    void spaceIr()
    {
        // There is no keepsPlayingIr() check here: a space IR whose file is gone is reported and
        // cleared, even if it is the one in use.
        const auto file = resolve ("spaceIr");
        if (file != juce::File())
        {
            p.restoreSpaceIr (file); // the rig's algorithm, applied with the parameters, stands
            return;
        }
        p.clearSpaceIr();
    }

    void chainB()
    {
        if (p.chainB == nullptr)
            return;
        const auto holder = rig.getChildWithName ("CHAIN_B");
        // A rig without CHAIN_B leaves the second chain's settings alone, yet the routing is still
        // forced afterwards. It has to come after the inner rig, whose parameters would otherwise
        // have the last word.
        if (holder.getNumChildren() > 0)
        {
            const auto result = p.chainB->applyRigTree (holder.getChild (0));
            // Cuts the message's opening up to the first colon, so "...were not found: a.wav"
            // joins the list as "(B) a.wav".
            if (result.isNotEmpty())
                missing.add ("(B) " + result.fromFirstOccurrenceOf (": ", false, false));
        }
        p.forceChainBRouting();
    }

    void stateProperties()
    {
        // A ValueTree is a shared handle, so writing to this copy changes the processor's own
        // state. The copy helpers write their fallback for a missing key, which wipes what the
        // previous rig left there.
        auto state = p.apvts.state;
        const auto copyDouble = [&] (const char* key)
        { state.setProperty (key, doubleOr (rig.getProperty (key), 0.0), nullptr); };
        const auto copyBool = [&] (const char* key)
        { state.setProperty (key, (bool) rig.getProperty (key, false), nullptr); };
        const auto copyInt = [&] (const char* key, int fallback)
        { state.setProperty (key, intProperty (rig, key, fallback), nullptr); };
        /** The rig's marker when it has one, else the value an older rig's contents imply. */
        const auto marker = [&] (const char* key, int implied)
        { state.setProperty (key, rig.hasProperty (key) ? intProperty (rig, key, implied) : implied, nullptr); };

        copyDouble ("rigTrimDb");
        copyBool ("cabSumLows");
        copyBool ("quOc2");

        const bool hasSoundV = rig.hasProperty ("soundV");
        const bool modernWah = params.hasProperty ("wmMode");
        // Without its own entry, harmWarmth is on for a rig that has soundV, or that has both
        // brightV and a stored anOn.
        if (rig.hasProperty ("harmWarmth"))
            state.setProperty ("harmWarmth", (bool) rig.getProperty ("harmWarmth"), nullptr);
        else
            state.setProperty ("harmWarmth", hasSoundV || (rig.hasProperty ("brightV") && params.hasProperty ("anOn")),
                               nullptr);
        copyInt ("anTrimV", 1);
        // A rig with neither soundV nor a wmMode parameter gets 1 here, otherwise 2. fxV is
        // stricter: soundV 1 without wmMode still implies 1, which doesn't touch rigs from
        // RigTree::make() because they carry fxV themselves.
        marker ("cabMatchV", hasSoundV || modernWah ? 2 : 1);
        marker ("fxV", (hasSoundV && intProperty (rig, "soundV", 0) > 1) || modernWah ? 2 : 1);
        marker ("wmV", hasSoundV || modernWah ? 2 : 1);
        marker ("fuzzV", hasSoundV || params.hasProperty ("teqOn") ? 2 : 1);
        copyInt ("soundV", 0);

        for (const auto* key : { "cabCleanLows", "cabMirrorA", "tlBalance" })
            copyBool (key);
        copyDouble ("lrTrim");
        copyBool ("puComp");
        copyInt ("pedU", 0);
        copyBool ("quClassic");
        copyBool ("cabVoice");
        copyInt ("hgVoice", 0);
        copyBool ("headroomGuard");
        for (const auto* key : { "slWetHp", "slWetLp", "slWetLoDb", "shimStyle", "quSubDrive", "quSubTone", "quSubGrowl",
                                 "capTrim", "capKnee", "capCutDb", "capTaper" })
            copyDouble (key);
        // Read from the parameters as they now stand, not from the rig, so this relies on
        // parameters() having run.
        state.setProperty ("slRefDecay", (double) plain (p, "slDecay"), nullptr);
        state.setProperty ("slRefSize", (double) plain (p, "slSize"), nullptr);

        // Runs after the copy above and lets only 0, 6 and 9 stand; a stored 3 becomes 0.
        if (const int style = intProperty (state, "shimStyle", 0); style != 0 && style != 6 && style != 9)
            state.setProperty ("shimStyle", 0.0, nullptr);

        copyDouble ("pmTight");
        // For rigs without a ptOn parameter the switch follows pmTight: 2.5 turns it on, 0 or a
        // missing value turns it off.
        if (! params.hasProperty ("ptOn"))
            setPlainQuiet (p, "ptOn", doubleOr (rig.getProperty ("pmTight"), 0.0) > 0.0 ? 1.0f : 0.0f);

        copyDouble ("matchDb");
        copyInt ("matchV", 1);
        // Parsing and writing back stores the order in the form toString() gives, and a rig
        // without the property gets the order that empty text parses to.
        state.setProperty ("pedalOrder", pedalorder::toString (pedalorder::parse (rig.getProperty ("pedalOrder").toString())),
                           nullptr);
        state.setProperty ("postOrder",
                           postcaborder::toString (postcaborder::parse (rig.getProperty ("postOrder").toString())), nullptr);
        // Removed rather than set to false when the rig lacks it, since RigTree::make() saves the
        // property whenever it exists.
        if (rig.hasProperty ("pcapLite"))
            state.setProperty ("pcapLite", rig.getProperty ("pcapLite"), nullptr);
        else
            state.removeProperty ("pcapLite", nullptr);
    }
};
} // namespace

juce::String RigTreeApply::apply (VornProcessor& p, const juce::ValueTree& rig)
{
    // First of all, so that the chains fade around whatever follows.
    p.requestReprepareBothChains();
    if (! rig.isValid() || ! rig.hasType ("VORN_RIG"))
        return kNotARig;

    // Has to precede the Applier, which looks up PARAMS and FILES as soon as it is constructed.
    migrateRetiredFactoryGroup (rig);
    return Applier (p, rig).run();
}

} // namespace vorn
