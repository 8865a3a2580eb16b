// Byte-buffer operations of theme collections: zlib streams (round trips,
// broken and hostile streams), Base32, COBS, CRC-32, digests, null-terminated
// ranges, and the aspect-fit renderer.
#include "platform/Zlib.h"
#include "themes/DataExtension.h"

#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Checks byte-buffer functions and the image fitter against fixed vectors, round trips and
// malformed input. The tests share no state: literal input comes from bytes(), bulk input from
// randomBytes(), whose fixed seeds make failures repeatable. The decoders answer an optional, so
// the tests keep a refusal (no value) apart from a valid empty result. The zlib tests go through
// NSDataExtension for ordinary use and call platform::zlib directly where they need to pass an
// output cap.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

// The same n and seed give the same bytes on each run. The buffer can start uninitialized because
// the loop writes each position; bounded(256) excludes its limit, so values are 0 to 255.
QByteArray randomBytes(qsizetype n, quint32 seed) {
    QRandomGenerator generator(seed);
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) out[i] = static_cast<char>(generator.bounded(256));
    return out;
}

// ---------------------------------------------------------------- zlib

struct RoundTripCase {
    const char* name;
    QByteArray data;
};

// GoogleTest finds this overload through the namespace of RoundTripCase, so it must stay in the
// same one. Without it, a failure would print the parameter as raw bytes instead of its name.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class ThemeDataZlibRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ThemeDataZlibRoundTrip, InflateOfDeflateGivesTheBytesBack) {
    const QByteArray& data = GetParam().data;
    const std::optional<QByteArray> packed = NSDataExtension::deflate(data);
    ASSERT_TRUE(packed.has_value());
    // Guards the at(0) read below, which needs at least one byte.
    ASSERT_FALSE(packed->isEmpty());
    // A zlib header: deflate method, window size, valid check bits.
    EXPECT_EQ(static_cast<quint8>(packed->at(0)) & 0x0f, 8);
    // The first two bytes, read as a big-endian number, must be a multiple of 31. For example,
    // 0x78 0x9C is 30876, which is 31 times 996.
    EXPECT_EQ(((static_cast<quint8>(packed->at(0)) << 8) | static_cast<quint8>(packed->at(1))) % 31, 0);
    const std::optional<QByteArray> unpacked = NSDataExtension::inflate(*packed);
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(*unpacked, data);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ThemeDataZlibRoundTrip,
                         ::testing::Values(RoundTripCase{"one byte", QByteArray("x")},
                                           RoundTripCase{"text",
                                                         QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>")},
                                           // Compresses far better than the first output buffer guess.
                                           RoundTripCase{"four MiB of zeros", QByteArray(4 * 1024 * 1024, '\0')},
                                           // Does not compress: the output needs more than the input.
                                           RoundTripCase{"random 300 KiB", randomBytes(300 * 1024, 7)}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "one byte" becomes "one_byte". The names must also stay
                             // distinct after the replacement. The cast matters because isalnum is
                             // undefined for negative char values.
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST(ThemeDataZlib, EmptyInputAnswersItself) {
    // An empty buffer is not a valid zlib stream, yet both directions answer an empty array, not a
    // refusal. The expected value is wrapped in an optional so that a missing value would fail.
    EXPECT_EQ(NSDataExtension::inflate(QByteArray()), std::optional<QByteArray>(QByteArray()));
    EXPECT_EQ(NSDataExtension::deflate(QByteArray()), std::optional<QByteArray>(QByteArray()));
    EXPECT_EQ(NSDataExtension::crc32(QByteArray()), 0u);
}

TEST(ThemeDataZlib, BrokenStreamsInflateToNothing) {
    const QByteArray good = *NSDataExtension::deflate(randomBytes(5000, 3));
    QByteArray flipped = good;
    // The XOR flips four bits of the middle byte and leaves the length alone, so this case cannot
    // be mistaken for truncation.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    QByteArray badTrailer = good;
    // A zlib stream ends with a four-byte Adler-32 checksum. Changing its last byte leaves the
    // compressed data intact, so only the checksum comparison can refuse this stream.
    badTrailer[badTrailer.size() - 1] = static_cast<char>(badTrailer[badTrailer.size() - 1] ^ 1);

    // The cuts hit different stages: two bytes are just the header, half the stream stops inside
    // the data, and dropping the last four removes the checksum alone. In that last case all the
    // data could be unpacked, but the stream must still be refused as incomplete.
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"plain text", QByteArray("this is not a zlib stream")},
        {"one byte", QByteArray("x")},
        {"header only", good.left(2)},
        {"truncated in the middle", good.left(good.size() / 2)},
        {"truncated before the checksum", good.left(good.size() - 4)},
        {"damaged data", flipped},
        {"wrong checksum", badTrailer},
    };
    for (const auto& c : cases) EXPECT_FALSE(NSDataExtension::inflate(c.data).has_value()) << c.name;
}

TEST(ThemeDataZlib, ABombStopsAtTheCapInsteadOfFillingMemory) {
    // 128 MiB of zeros packs into about 128 KiB, a ratio of 1000 to 1.
    QByteArray zeros(128 * 1024 * 1024, '\0');
    const std::optional<QByteArray> bomb = platform::zlib::deflate(zeros);
    // Releases the 128 MiB source before inflating, so that it is not held alongside the output.
    zeros = QByteArray();
    ASSERT_TRUE(bomb.has_value());
    ASSERT_LT(bomb->size(), 1024 * 1024);

    QString error;
    // This expects kDefaultInflateLimit to be below 128 MiB. A limit of that size or more would
    // let the stream inflate and fail the test.
    EXPECT_FALSE(platform::zlib::inflate(*bomb, platform::zlib::kDefaultInflateLimit, &error).has_value());
    // The word "beyond" ties the test to the message text and shows that the cap, not a damaged
    // stream, was the reason.
    EXPECT_TRUE(error.contains(QStringLiteral("beyond"))) << error.toStdString();
    // The cap is exact: a stream of exactly the cap inflates, one byte more does not.
    const QByteArray atCap(1000, 'a');
    const QByteArray packed = *platform::zlib::deflate(atCap);
    EXPECT_EQ(platform::zlib::inflate(packed, 1000), std::optional<QByteArray>(atCap));
    EXPECT_FALSE(platform::zlib::inflate(packed, 999).has_value());
}

TEST(ThemeDataZlib, SmallCapsHoldToo) {
    const QByteArray ten("0123456789");
    const QByteArray packed = *platform::zlib::deflate(ten);
    // The output is ten bytes, so the answer changes between caps 9 and 10. The larger caps check
    // that spare room neither causes a refusal nor adds bytes to the result.
    const struct {
        qsizetype cap;
        bool inflates;
    } cases[] = {{1, false}, {9, false}, {10, true}, {11, true}, {63, true}, {64, true}};
    for (const auto& c : cases) {
        const std::optional<QByteArray> out = platform::zlib::inflate(packed, c.cap);
        EXPECT_EQ(out.has_value(), c.inflates) << "cap " << c.cap;
        // EXPECT_EQ does not stop the test, so a wrongly refused stream must not be dereferenced
        // here.
        if (out) {
            EXPECT_EQ(*out, ten) << "cap " << c.cap;
        }
    }
}

// ---------------------------------------------------------------- CRC and digests

TEST(ThemeDataChecksums, PublishedCheckValues) {
    EXPECT_EQ(NSDataExtension::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(NSDataExtension::crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);

    // All three digests work on 64-byte blocks and append one marker byte and an eight-byte
    // length. For the 56-byte input that makes 56 + 1 + 8 = 65, one byte too many for a single
    // block. The million-byte input runs through many blocks.
    const struct {
        QByteArray input;
        const char* md5;
        const char* sha1;
        const char* ripemd160;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3",
         "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        // 56 bytes: the padding needs a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        {QByteArray(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "52783243c1697bdbe16d37f97f68f08325dc1528"},
    };
    for (const auto& c : cases) {
        // Shortened so that a failure on the million-byte input does not print all of it.
        const std::string label = c.input.left(20).toStdString();
        EXPECT_EQ(NSDataExtension::md5DigestString(c.input).toStdString(), c.md5) << label;
        EXPECT_EQ(NSDataExtension::sha1DigestString(c.input).toStdString(), c.sha1) << label;
        EXPECT_EQ(NSDataExtension::ripemd160DigestString(c.input).toStdString(), c.ripemd160) << label;
        // The raw digest is 20 bytes, or 160 bits, while the string form above spells the same
        // value as 40 hex digits.
        EXPECT_EQ(NSDataExtension::ripemd160Digest(c.input).size(), 20) << label;
    }
}

// ---------------------------------------------------------------- Base32

TEST(ThemeDataBase32, RfcVectorsWithoutFill) {
    // clang-format off
    const struct {
        QByteArray data;
        const char* text;
    } cases[] = {{"", ""},           {"f", "MY"},          {"fo", "MZXQ"},         {"foo", "MZXW6"},
                 {"foob", "MZXW6YQ"}, {"fooba", "MZXW6YTB"}, {"foobar", "MZXW6YTBOI"},
                 {bytes({0xff, 0xff, 0xff, 0xff, 0xff}), "77777777"}};
    // clang-format on
    for (const auto& c : cases) {
        // Each character carries five bits, high bits first. 'f' is 01100110: 01100 is 12, 'M',
        // and the remaining 110 is filled with zeros to 11000, which is 24, 'Y'. The text ends
        // there, without '=' characters.
        EXPECT_EQ(NSDataExtension::base32String(c.data).toStdString(), c.text) << c.text;
        EXPECT_EQ(NSDataExtension::dataWithBase32String(QString::fromLatin1(c.text)), std::optional(c.data)) << c.text;
        // The encoder writes capitals, but the decoder must take small letters as well.
        EXPECT_EQ(NSDataExtension::dataWithBase32String(QString::fromLatin1(c.text).toLower()), std::optional(c.data))
            << c.text;
    }
}

TEST(ThemeDataBase32, MalformedTextIsRefused) {
    // One to five bytes encode to 2, 4, 5, 7 or 8 characters, so a length that leaves 1, 3 or 6
    // modulo 8 cannot come from whole bytes. In "MZ", 'Z' is 11001: three bits complete the byte
    // and 01 is left over, where an encoder would have put zeros.
    const char* cases[] = {
        "MZXW6YTBO", // length 9 (1 modulo 8)
        "MZX",       // length 3
        "MZXW6Y",    // length 6
        "MZ=W6YQ",   // fill characters are not part of the alphabet
        "MZ1W",      // '1' is not a digit of the alphabet
        "MZ",        // "MZ" leaves a set bit in the last character ('f' is "MY")
    };
    for (const char* text : cases)
        EXPECT_FALSE(NSDataExtension::dataWithBase32String(QString::fromLatin1(text)).has_value()) << text;
    // Four characters is a possible length, so it is the letter outside the alphabet that must
    // cause the refusal.
    EXPECT_FALSE(NSDataExtension::dataWithBase32String(QStringLiteral("MZ\u00c4W")).has_value()) << "not ASCII";
}

// ---------------------------------------------------------------- COBS

TEST(ThemeDataCOBS, PublishedExamplesEncodeAndDecode) {
    // The runs sit around the longest block, which holds 254 non-zero bytes. Each name gives the
    // first value; values past 255 wrap, so the run from 2 ends in 0 and the run from 3 ends in 0,
    // 1.
    QByteArray run254, run255From0, run255From1, run255From2, run255From3;
    for (int i = 1; i <= 254; ++i) run254.append(static_cast<char>(i));
    for (int i = 0; i <= 254; ++i) run255From0.append(static_cast<char>(i));
    for (int i = 1; i <= 255; ++i) run255From1.append(static_cast<char>(i));
    for (int i = 2; i <= 255; ++i) run255From2.append(static_cast<char>(i));
    run255From2.append('\0');
    for (int i = 3; i <= 255; ++i) run255From3.append(static_cast<char>(i));
    run255From3.append('\0');
    run255From3.append('\1');

    // clang-format off
    const struct {
        // Each block starts with a code byte, one more than the number of data bytes after it, and
        // stands for those bytes plus a zero, except at the end of the data. So 11 22 00 33
        // becomes 03 11 22, then 02 33, then the 00 delimiter. Code 0xff means 254 bytes with no
        // zero implied, which is why the run from 2 needs 01 01 for its final zero. The run from 3
        // has only 253 bytes before its zero, so 0xfe implies it.
        const char* name;
        QByteArray data;
        QByteArray encoded;
    } cases[] = {
        {"one byte", bytes({0x41}), bytes({0x02, 0x41, 0x00})},
        {"zero", bytes({0x00}), bytes({0x01, 0x01, 0x00})},
        {"two zeros", bytes({0x00, 0x00}), bytes({0x01, 0x01, 0x01, 0x00})},
        {"zero inside", bytes({0x00, 0x11, 0x00}), bytes({0x01, 0x02, 0x11, 0x01, 0x00})},
        {"mixed", bytes({0x11, 0x22, 0x00, 0x33}), bytes({0x03, 0x11, 0x22, 0x02, 0x33, 0x00})},
        {"no zero", bytes({0x11, 0x22, 0x33, 0x44}), bytes({0x05, 0x11, 0x22, 0x33, 0x44, 0x00})},
        {"trailing zeros", bytes({0x11, 0x00, 0x00, 0x00}), bytes({0x02, 0x11, 0x01, 0x01, 0x01, 0x00})},
        {"254 non-zero bytes", run254, QByteArray(1, '\xff') + run254 + QByteArray(1, '\0')},
        {"255 bytes from 0", run255From0,
         bytes({0x01, 0xff}) + run255From0.mid(1) + QByteArray(1, '\0')},
        {"255 bytes from 1", run255From1,
         QByteArray(1, '\xff') + run255From1.left(254) + bytes({0x02, 0xff, 0x00})},
        {"255 bytes from 2", run255From2,
         QByteArray(1, '\xff') + run255From2.left(254) + bytes({0x01, 0x01, 0x00})},
        {"255 bytes from 3", run255From3,
         QByteArray(1, '\xfe') + run255From3.left(253) + bytes({0x02, 0x01, 0x00})},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Hex text keeps zero bytes visible in a failure message.
        EXPECT_EQ(NSDataExtension::encodeCOBS(c.data).toHex().toStdString(), c.encoded.toHex().toStdString()) << c.name;
        EXPECT_EQ(NSDataExtension::decodeCOBS(c.encoded), std::optional(c.data)) << c.name;
    }
    // Empty data encodes to nothing at all, without even a delimiter, and decodes back to an empty
    // array.
    EXPECT_TRUE(NSDataExtension::encodeCOBS(QByteArray()).isEmpty());
    EXPECT_EQ(NSDataExtension::decodeCOBS(QByteArray()), std::optional<QByteArray>(QByteArray()));
}

TEST(ThemeDataCOBS, DecodingNeverReadsPastTheInput) {
    // A block that claims more bytes than follow is refused.
    EXPECT_FALSE(NSDataExtension::decodeCOBS(bytes({0x05, 0x11, 0x22})).has_value());
    // 0xff announces 254 bytes and none follow.
    EXPECT_FALSE(NSDataExtension::decodeCOBS(bytes({0xff})).has_value());
    // Decoding ends at the delimiter; a frame without one ends with the input.
    EXPECT_EQ(NSDataExtension::decodeCOBS(bytes({0x02, 0x41, 0x00, 0x09, 0x09})), std::optional(bytes({0x41})));
    EXPECT_EQ(NSDataExtension::decodeCOBS(bytes({0x02, 0x41})), std::optional(bytes({0x41})));
    // Random data round-trips.
    const QByteArray random = randomBytes(5000, 11);
    EXPECT_EQ(NSDataExtension::decodeCOBS(NSDataExtension::encodeCOBS(random)), std::optional(random));
    // The last byte is the delimiter, so it is cut off first; a zero anywhere before it would end
    // the frame early.
    EXPECT_FALSE(NSDataExtension::encodeCOBS(random).chopped(1).contains('\0'));
}

// ---------------------------------------------------------------- null-terminated ranges

TEST(ThemeDataRanges, NullTerminatedRange) {
    // The explicit length is needed because the constructor would otherwise stop at the first zero
    // byte and keep only "ab".
    const QByteArray data("ab\0cde\0f", 8);
    using R = NSDataExtension::ByteRange;
    const struct {
        // A result is the start and the length up to the zero, which is not counted. From 3 the
        // bytes c, d, e precede the zero at 6, giving {3, 3}; starting on the zero at 2 gives
        // length 0. The type is signed so that a negative start can be tested.
        qint32 start;
        R expected;
    } cases[] = {
        {0, R{0, 2}}, {1, R{1, 1}}, {2, R{2, 0}}, {3, R{3, 3}}, {7, R{}}, // no zero byte follows
        {8, R{}},                                                         // at the end
        {100, R{}},                                                       // past the end
        {-1, R{}},                                                        // before the start
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSDataExtension::rangeOfNullTerminatedBytesFrom(data, c.start), c.expected) << c.start;
}

// ---------------------------------------------------------------- aspect fit

QRect opaqueBounds(const QImage& image) {
    // A null QRect adds nothing when united, so the first opaque pixel sets the bounds and a fully
    // transparent image returns a null rectangle. Pixels with alpha 127 or less are ignored, so
    // soft edges do not widen the result.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 127) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(ThemeDataResizing, FitsKeepingTheAspectCentredOnTheBottom) {
    // The smaller of the two ratios sets the scale. 40x20 into 32x32 uses 32/40 = 0.8, giving
    // 32x16; resting on the bottom, it starts at row 32 - 16 = 16. 20x40 becomes 16x32 and is
    // centred, starting at column (32 - 16) / 2 = 8.
    const struct {
        QSize source;
        QSizeF target;
        QRect drawn; // in top-left pixel coordinates
    } cases[] = {
        {QSize(40, 20), QSizeF(32, 32), QRect(0, 16, 32, 16)},
        {QSize(20, 40), QSizeF(32, 32), QRect(8, 0, 16, 32)},
        {QSize(10, 10), QSizeF(40, 40), QRect(0, 0, 40, 40)},      // small pictures grow
        {QSize(40, 20), QSizeF(32.9, 32.7), QRect(0, 16, 32, 16)}, // sizes are truncated
    };
    for (const auto& c : cases) {
        QImage source(c.source, QImage::Format_ARGB32_Premultiplied);
        // A fully opaque source makes the opaque bounds of the result equal to the area that was
        // drawn.
        source.fill(Qt::red);
        const QImage fitted = Resizing::createImageForSize(source, c.target);
        // The result has the full target size, not the size of the drawn part. Converting to int
        // drops the fraction, so 32.9 gives 32 where rounding would give 33.
        EXPECT_EQ(fitted.size(), QSize(int(c.target.width()), int(c.target.height())));
        EXPECT_EQ(opaqueBounds(fitted), c.drawn) << c.source.width() << "x" << c.source.height();
    }
    // A null source, or a target with no width, gives a null image.
    EXPECT_TRUE(Resizing::createImageForSize(QImage(), QSizeF(10, 10)).isNull());
    EXPECT_TRUE(Resizing::createImageForSize(QImage(4, 4, QImage::Format_ARGB32), QSizeF(0, 10)).isNull());
}

} // namespace
