// The embedded file table: names, order, sizes and the two lookups, the formats of the
// non-image entries that other code reads through pointer constants, and every image against
// the asset manifest it was drawn from.

#include "VornArt.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace vorn_art_test
{
namespace
{
// Returning std::string makes the == and < in the tests compare characters in byte order; on the
// raw table entries they would compare pointers.
std::string originalName (int i) { return VornArt::originalFilenames[i]; }

// Copies the four bytes because a field inside a char array need not be aligned for a 32-bit read.
// The host's byte order is kept, so on a little-endian host the bytes 10 00 00 00 (hex) give 16.
std::uint32_t le32 (const char* p)
{
    std::uint32_t v;
    std::memcpy (&v, p, 4);
    return v;
}

std::uint16_t le16 (const char* p)
{
    std::uint16_t v;
    std::memcpy (&v, p, 2);
    return v;
}

/** One image row of tools/data/assets.csv: the art generator draws each image at this size and
    saves it as "jpg" (baseline JPEG), "rgb" (opaque PNG) or "png" (PNG with alpha). */
struct ManifestImage
{
    juce::String kind;
    int width = 0, height = 0;
};

// Rows are keyed by file name, so a repeated name keeps its last row and leaves the map short of
// the count the image test asserts. An unreadable manifest gives no lines, hence an empty map, and
// fails at the same count.
std::map<juce::String, ManifestImage> manifestImages()
{
    std::map<juce::String, ManifestImage> images;
    juce::StringArray lines;
    juce::File (VORN_SOURCE_DIR).getChildFile ("tools/data/assets.csv").readLines (lines);
    for (int i = 1; i < lines.size(); ++i)   // line 0 is the header "file,kind,width,height"
    {
        const auto cols = juce::StringArray::fromTokens (lines[i], ",", "");
        // Rows of another kind or another column count are dropped without an error. The quote set
        // passed above is empty, so a comma inside a quoted field would still split it and make
        // the row too long.
        if (cols.size() == 4 && (cols[1] == "png" || cols[1] == "rgb" || cols[1] == "jpg"))
            images[cols[0]] = { cols[1], cols[2].getIntValue(), cols[3].getIntValue() };
    }
    return images;
}
}

TEST (VornArt, NullEmptyAndUnknownNamesGiveNullAndZeroSize)
{
    const char hashTwinOfNothing[] = { (char) 0xE9, 0 };   // hashes to 0xFFFFFFE9: no entry
    // The near misses cover the original file name with its dot, a change of case, one character
    // too few and one too many.
    for (const char* name : { (const char*) nullptr, "", "well.png", "Well_png", "well_pn", "well_png_", hashTwinOfNothing })
    {
        // A nonzero start value shows that a failed lookup writes 0 itself and does not just leave
        // the caller's size alone.
        int size = 12345;
        EXPECT_EQ (VornArt::getNamedResource (name, size), nullptr) << (name ? name : "(null)");
        EXPECT_EQ (size, 0) << (name ? name : "(null)");
    }
}

// The two lookups differ: the data lookup trusts the hash, while the file name lookup wants the
// exact name. With a multiplier of 31 the twin names agree after two letters, 119 * 31 + 101 = 120
// * 31 + 70 = 3790, and share all the letters that follow.
TEST (VornArt, LookupMatchesByHashOnly)
{
    int size = 0, twinSize = 0;
    auto* well = VornArt::getNamedResource ("well_png", size);
    ASSERT_NE (well, nullptr);
    EXPECT_EQ (well, VornArt::well_png);
    EXPECT_EQ (size, VornArt::well_pngSize);

    // "xFll_png" shares the hash 0xE6EB6B38 with "well_png" and so gets its bytes, but it is
    // no resource name of the list.
    EXPECT_EQ (VornArt::getNamedResource ("xFll_png", twinSize), well);
    EXPECT_EQ (twinSize, size);
    EXPECT_EQ (VornArt::getNamedResourceOriginalFilename ("xFll_png"), nullptr);
}

// Ties the two parallel tables together by index: entry i of the name list must be the identifier
// made from entry i of the file names, and must lead back to it.
TEST (VornArt, EveryListedNameFindsItsOwnEntry)
{
    std::set<std::string> names;
    for (int i = 0; i < VornArt::namedResourceListSize; ++i)
    {
        const char* name = VornArt::namedResourceList[i];
        names.insert (name);
        int size = 0;
        EXPECT_NE (VornArt::getNamedResource (name, size), nullptr) << name;
        EXPECT_GT (size, 0) << name;

        // An identifier is the file name with each dot turned into an underscore, so
        // "ATTRIBUTIONS.md" gives "ATTRIBUTIONS_md". Other characters must already match.
        auto expected = originalName (i);
        for (auto& c : expected)
            if (c == '.')
                c = '_';
        EXPECT_EQ (expected, name);
        EXPECT_STREQ (VornArt::getNamedResourceOriginalFilename (name), VornArt::originalFilenames[i]);
    }
    // The set drops duplicates, so a full count also proves that no name is listed twice.
    EXPECT_EQ (names.size(), 248u);
}

// The list has three runs: 0 to 215 sorted, 216 to 245 sorted and all starting with "rizuvirur_",
// then the two amp images at 246 and 247, outside the sort order.
TEST (VornArt, ListOrderPutsTheMultiCaptureAmpLast)
{
    // Stops the test here if the length differs, since the indices and loop bounds below are fixed
    // numbers.
    ASSERT_EQ (VornArt::namedResourceListSize, 248);
    EXPECT_STREQ (VornArt::namedResourceList[0], "ATTRIBUTIONS_md");
    EXPECT_STREQ (VornArt::namedResourceList[216], "rizuvirur_blast1_g010_nam");
    EXPECT_STREQ (VornArt::namedResourceList[246], "amp_rizuvirur_mock_jpg");
    EXPECT_STREQ (VornArt::namedResourceList[247], "amp_rizuvirur_mock_2x_jpg");
    EXPECT_STREQ (VornArt::getNamedResourceOriginalFilename ("ATTRIBUTIONS_md"), "ATTRIBUTIONS.md");
    EXPECT_STREQ (VornArt::getNamedResourceOriginalFilename ("amp_rizuvirur_mock_2x_jpg"), "amp_rizuvirur_mock_2x.jpg");

    // Byte order within each run: "." sorts before "_", capitals before lower case.
    for (int i = 1; i < 246; ++i)
    {
        // Entry 216 opens the second run, so it has no order to keep against entry 215.
        if (i == 216)
            continue;
        EXPECT_LT (originalName (i - 1), originalName (i)) << i;
    }
    // Gives -1 for a file that is not listed. If both names looked up below were missing, the
    // check would compare -1 with 0 and still fail.
    const auto idx = [] (const char* file)
    {
        for (int i = 0; i < 248; ++i)
            if (originalName (i) == file)
                return i;
        return -1;
    };
    EXPECT_EQ (idx ("amp_rivavovora_2x.jpg"), idx ("amp_rivavovora.jpg") + 1);
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // "begins with" and anything else means it does not.
    for (int i = 0; i < 216; ++i)
        EXPECT_NE (originalName (i).rfind ("rizuvirur_", 0), 0u) << originalName (i);
    for (int i = 216; i < 246; ++i)
        EXPECT_EQ (originalName (i).rfind ("rizuvirur_", 0), 0u) << originalName (i);
}

// The five counts add up to 246 of the 248 entries; the other two, ATTRIBUTIONS.md among them,
// have none of these extensions.
TEST (VornArt, KindsCountAsTheTableSays)
{
    int png = 0, jpg = 0, nam = 0, json = 0, wav = 0;
    for (int i = 0; i < 248; ++i)
    {
        int size = 0;
        auto* data = VornArt::getNamedResource (VornArt::namedResourceList[i], size);
        const auto name = juce::String (VornArt::originalFilenames[i]);
        if (name.endsWith (".png"))
        {
            ++png;
            EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0) << name;
        }
        else if (name.endsWith (".jpg"))
        {
            ++jpg;
            EXPECT_EQ ((unsigned char) data[0], 0xFF) << name;
            EXPECT_EQ ((unsigned char) data[1], 0xD8) << name;
        }
        // Each comparison yields a bool, which adds 1 on a match and 0 otherwise.
        nam += name.endsWith (".nam");
        json += name.endsWith (".json");
        wav += name.endsWith (".wav");
    }
    EXPECT_EQ (png, 172);
    EXPECT_EQ (jpg, 38);
    EXPECT_EQ (nam, 29);
    EXPECT_EQ (json, 5);
    EXPECT_EQ (wav, 2);
}

TEST (VornArt, LevelTablesParseFromExactlyTheirSize)
{
    struct Case { const char* name; double g010, g100; bool hasPre; double pre; };
    const Case cases[] = {
        { "rizuvirur_blast1_levelmeta_json", 2.07, -0.39, true, 0.48 },
        { "rizuvirur_blast2_levelmeta_json", 0.31, -1.46, true, -0.28 },
        { "rizuvirur_clean1_levelmeta_json", -7.19, -8.57, true, -7.0 },
        { "rizuvirur_clean2_levelmeta_json", -6.84, -8.12, true, -7.61 },
        { "rizuvirur_crunch_levelmeta_json", 8.69, 1.96, false, 0.0 },
    };
    int total = 0;
    for (const auto& c : cases)
    {
        int size = 0;
        auto* data = VornArt::getNamedResource (c.name, size);
        ASSERT_NE (data, nullptr) << c.name;
        EXPECT_GE (size, 70) << c.name;
        EXPECT_LE (size, 79) << c.name;
        total += size;

        // Copy exactly `size` bytes into a string: no reliance on a terminating zero.
        auto parsed = juce::JSON::parse (juce::String::fromUTF8 (data, size));
        // Must hold before the properties are read: getDynamicObject below gives a null pointer
        // for anything but an object.
        ASSERT_TRUE (parsed.isObject()) << c.name;
        EXPECT_DOUBLE_EQ ((double) parsed["g010"], c.g010) << c.name;
        EXPECT_DOUBLE_EQ ((double) parsed["g100"], c.g100) << c.name;
        // Checked on its own because a missing property converts to 0.0 and could not be told from
        // a stored zero.
        EXPECT_EQ (parsed.hasProperty ("gpre"), c.hasPre) << c.name;
        if (c.hasPre)
        {
            EXPECT_DOUBLE_EQ ((double) parsed["gpre"], c.pre) << c.name;
        }
        // Counting the properties catches a key that was added or lost without being one of those
        // read above.
        EXPECT_EQ (parsed.getDynamicObject()->getProperties().size(), c.hasPre ? 6 : 5) << c.name;
    }
    EXPECT_EQ (total, 378);
}

TEST (VornArt, DefaultCabinetIrsAre24BitMonoPcm)
{
    struct Case { const char* data; int size; std::uint32_t rate; std::uint32_t frames; int bytes; };
    const Case cases[] = {
        { VornArt::defcab_left_wav, VornArt::defcab_left_wavSize, 44100, 4563, 13766 },
        { VornArt::defcab_right_wav, VornArt::defcab_right_wavSize, 48000, 8907, 26766 },
    };
    for (const auto& c : cases)
    {
        // The exact size comes first, as the header reads below rely on those bytes being there.
        ASSERT_EQ (c.size, c.bytes);
        ASSERT_EQ (std::memcmp (c.data, "RIFF", 4), 0);
        // The RIFF size field leaves out its own eight leading bytes: a file of 13766 bytes stores
        // 13758.
        EXPECT_EQ (le32 (c.data + 4), (std::uint32_t) c.size - 8);
        ASSERT_EQ (std::memcmp (c.data + 8, "WAVE", 4), 0);

        bool sawFmt = false, sawData = false;
        // Walks the chunks from the end of the 12-byte RIFF header and passes over unknown ones,
        // so the test does not depend on where "fmt " and "data" stand.
        for (int pos = 12; pos + 8 <= c.size;)
        {
            const auto chunkSize = le32 (c.data + pos + 4);
            // The sum is made in 64 bits so that a huge chunk size cannot wrap round and pass. It
            // also keeps the int conversion in the step below within range.
            ASSERT_LE ((std::int64_t) pos + 8 + chunkSize, c.size);
            if (std::memcmp (c.data + pos, "fmt ", 4) == 0)
            {
                sawFmt = true;
                EXPECT_EQ (chunkSize, 16u);
                EXPECT_EQ (le16 (c.data + pos + 8), 1);        // PCM
                EXPECT_EQ (le16 (c.data + pos + 10), 1);       // mono
                EXPECT_EQ (le32 (c.data + pos + 12), c.rate);
                EXPECT_EQ (le16 (c.data + pos + 22), 24);
            }
            else if (std::memcmp (c.data + pos, "data", 4) == 0)
            {
                sawData = true;
                // Three bytes per mono frame: 8907 frames take 26721 bytes.
                EXPECT_EQ (chunkSize, c.frames * 3);
            }
            // A chunk of odd length is followed by one pad byte that its size does not count. In
            // the right-hand file the walk goes from 12 to 36 after "fmt ", then by 8 + 26721 + 1
            // to 26766, the end of the file.
            pos += 8 + (int) chunkSize + (int) (chunkSize & 1);
        }
        EXPECT_TRUE (sawFmt && sawData);
    }
}

TEST (VornArt, ViolinBankAndAttributionsHaveTheirFixedForm)
{
    EXPECT_EQ (VornArt::voduru_violin_binSize, 10108968);
    // The marker contains zero bytes, so it needs a comparison of fixed length; a string
    // comparison would stop at the first zero.
    EXPECT_EQ (std::memcmp (VornArt::voduru_violin_bin, "AVLN\x01\0\0\0", 8), 0);
    const auto text = juce::String::fromUTF8 (VornArt::ATTRIBUTIONS_md, VornArt::ATTRIBUTIONS_mdSize);
    EXPECT_TRUE (text.startsWith ("# "));
    // The size must count the text alone: a terminating or embedded zero inside it would make the
    // measured length shorter.
    EXPECT_EQ (text.getNumBytesAsUTF8(), (size_t) VornArt::ATTRIBUTIONS_mdSize);
}

TEST (VornArt, EveryImageDecodesAtItsManifestSizeAndKind)
{
    // The manifest is what the art generator drew and what the drawing code lays out against;
    // an image regenerated at another size or without its alpha channel must not slip through.
    const auto manifest = manifestImages();
    // Stops before the loop if the manifest was not found or lost rows, instead of failing on an
    // image that is not to blame.
    ASSERT_EQ (manifest.size(), 210u);

    juce::StringArray opaquePngs;
    int images = 0;
    for (int i = 0; i < VornArt::namedResourceListSize; ++i)
    {
        const juce::String file (VornArt::originalFilenames[i]);
        if (! file.endsWith (".png") && ! file.endsWith (".jpg"))
            continue;
        ++images;
        const auto row = manifest.find (file);
        ASSERT_NE (row, manifest.end()) << file;
        const auto& want = row->second;

        int size = 0;
        auto* data = VornArt::getNamedResource (VornArt::namedResourceList[i], size);
        // The stream reads the embedded bytes in place, without a copy.
        juce::MemoryInputStream stream (data, (size_t) size, false);
        auto* format = juce::ImageFileFormat::findImageFormatForStream (stream);
        ASSERT_NE (format, nullptr) << file;
        // "rgb" and "png" are both PNG files; the alpha check below tells them apart.
        EXPECT_EQ (format->getFormatName(), want.kind == "jpg" ? "JPEG" : "PNG") << file;

        // Decoding has to start at the first byte, whatever the format probe has read.
        stream.setPosition (0);
        const auto image = format->decodeImage (stream);
        ASSERT_TRUE (image.isValid()) << file;
        EXPECT_EQ (image.getWidth(), want.width) << file;
        EXPECT_EQ (image.getHeight(), want.height) << file;
        EXPECT_EQ (image.hasAlphaChannel(), want.kind == "png") << file;
        if (want.kind == "rgb")
            opaquePngs.add (file);
    }
    // With the manifest also at 210 rows and each image found in it, no manifest row is left
    // without an embedded file.
    EXPECT_EQ (images, 210);

    // The pages draw these eight as opaque backgrounds; every other PNG carries alpha.
    opaquePngs.sort (false);
    // The names were collected in table order; sorting them first keeps this comparison
    // independent of that order.
    EXPECT_EQ (opaquePngs.joinIntoString (" "),
               "amp_dozo.png amp_vaduda.png fader_slot.png plate.png strip.png tuner_plate_1x.png tuner_plate_2x.png well.png");
}
} // namespace vorn_art_test
