/*
 * Checks the icns code from the bytes up: splitting a family into elements, choosing one of them,
 * decoding its image and writing the result as a PNG file. Inputs are built in memory, sound ones
 * by the fixtures and broken ones by hand from tags and be32 lengths. Failures are told apart by
 * two channels: the returned result carries a general message, while a decoder's own complaint
 * goes to the log stream or standard output. The last test covers the PNG encoder and decoder that
 * the other tests rely on to judge images.
 */
#include <gtest/gtest.h>

#include "src/utilities/app_icons.h"
#include "src/utilities/icns.h"
#include "src/utilities/image.h"
#include "tests/support/bundle_fixtures.h"

namespace {

// Copies the fixtures' bytes into a string by range, so zero bytes inside the data do not end it
// early.
std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Lengths in an icns file are stored most significant byte first: 1000 becomes 00 00 03 E8.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The parser keeps every element, also types that are no usable image and ones without data.
// Choosing is a separate step, which passes over "TOC " here and takes ic09.
TEST(IconFamily, ElementsComeBackInFileOrder) {
  const auto bytes = fixtures::icns({{"TOC ", {1, 2, 3, 4}}, {"ic09", {9}}, {"ic07", {7, 7}}, {"info", {}}});
  const auto family = vormix::parse_icon_family(as_text(bytes));
  ASSERT_TRUE(family) << family.message();
  ASSERT_EQ(family.value().elements.size(), 4u);
  EXPECT_EQ(family.value().elements[0].type, "TOC ");
  EXPECT_EQ(family.value().elements[1].type, "ic09");
  EXPECT_EQ(family.value().elements[2].data, std::vector<std::uint8_t>({7, 7}));
  EXPECT_EQ(family.value().elements[3].data.size(), 0u);
  EXPECT_EQ(vormix::first_accepted_element(family.value())->type, "ic09");
}

// The family declares 17 bytes: 8 for its header, 8 for the element's header and 1 of data. The
// four bytes behind them are not read as another element.
TEST(IconFamily, BytesAfterTheDeclaredLengthAreIgnored) {
  const auto family = vormix::parse_icon_family(as_text(fixtures::icns({{"ic07", {1}}})) + "junk");
  ASSERT_TRUE(family);
  EXPECT_EQ(family.value().elements.size(), 1u);
}

struct BrokenCase {
  const char* name;
  std::string bytes;
};

class BrokenFamily : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFamily, IsRefused) { EXPECT_FALSE(vormix::parse_icon_family(GetParam().bytes)); }

// Both kinds of length count their own 8-byte header, so any value below 8 is wrong. In
// second_element_cut the first element ends at 8 + 9 = 17 and the family at 24, leaving 7 bytes,
// too few for another header. The very large lengths check the bounds arithmetic: 0x7FFFFFFF added
// to an offset of 8 no longer fits a signed 32-bit number.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenFamily,
    testing::Values(BrokenCase{"empty", ""}, BrokenCase{"wrong_magic", "icnx" + be32(8)},
                    BrokenCase{"header_cut", "icns\0\0"},
                    BrokenCase{"declared_beyond_file", "icns" + be32(1000) + "ic07" + be32(9) + "x"},
                    BrokenCase{"declared_below_header", "icns" + be32(4)},
                    BrokenCase{"huge_declared_size", "icns" + be32(0xFFFFFFFF) + "ic07" + be32(9) + "x"},
                    BrokenCase{"element_header_cut", "icns" + be32(12) + "ic07"},
                    BrokenCase{"element_length_below_header", "icns" + be32(16) + "ic07" + be32(4)},
                    BrokenCase{"element_beyond_family", "icns" + be32(17) + "ic07" + be32(0x7FFFFFFF) + "x"},
                    BrokenCase{"second_element_cut", "icns" + be32(24) + "ic07" + be32(9) + "x" + "ic09" + be32(20) +
                                                         "abc"}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// A family with the width expected of its PNG. The error text is compared only when side is 0.
struct ChoiceCase {
  const char* name;
  std::vector<std::uint8_t> icns;
  std::uint32_t side;  // 0: the conversion fails
  const char* error;
};

class IconChoice : public testing::TestWithParam<ChoiceCase> {};

// The first accepted element in file order wins, not the largest one.
TEST_P(IconChoice, GoesByPositionInTheFile) {
  const ChoiceCase& c = GetParam();
  std::ostringstream log;
  const auto png = vormix::convert_icns_data_to_png(as_text(c.icns), log);
  if (c.side == 0) {
    ASSERT_FALSE(png);
    EXPECT_EQ(png.message(), c.error);
    return;
  }
  ASSERT_TRUE(png) << png.message();
  const auto image = platform::decode_png(as_text(png.value()));
  ASSERT_TRUE(image);
  EXPECT_EQ(image.value().width, static_cast<int>(c.side));
  EXPECT_EQ(image.value().height, static_cast<int>(c.side));
  // The log is for decoder complaints, so a successful conversion has to leave it empty.
  EXPECT_EQ(log.str(), "");
}

// The two orders of ic07 and ic09 give 128 and 512, so neither the larger nor the smaller image is
// preferred. In rejected_types_passed_over five elements come before ic14, the first accepted one.
// A family without elements fails with the same message as one without an accepted type.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconChoice,
    testing::Values(
        ChoiceCase{"ic09_before_ic07", fixtures::icns_of({"ic09", "ic07"}), 512, ""},
        ChoiceCase{"ic07_before_ic09", fixtures::icns_of({"ic07", "ic09"}), 128, ""},
        ChoiceCase{"rejected_types_passed_over", fixtures::icns_of({"TOC ", "ic10", "icp4", "is32", "s8mk", "ic14"}),
                   512, ""},
        ChoiceCase{"ic13", fixtures::icns_of({"ic13", "ic08"}), 256, ""},
        ChoiceCase{"no_accepted_type", fixtures::icns_of({"ic10", "ic12", "icp6", "it32", "t8mk"}), 0,
                   "Could not find an icon of the correct size"},
        ChoiceCase{"empty_family", fixtures::icns({}), 0, "Could not find an icon of the correct size"}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// The ic07 element holds a sound PNG, but it is not used as a second choice once the ic09 data has
// failed.
TEST(IconDecoding, OnlyTheChosenElementIsTriedAndItsDecoderMessagePrinted) {
  const auto bytes = fixtures::icns({{"ic09", fixtures::jpeg2000_data()}, {"ic07", fixtures::png(128)}});
  std::ostringstream log;
  const auto png = vormix::convert_icns_data_to_png(as_text(bytes), log);
  ASSERT_FALSE(png);
  EXPECT_EQ(png.message(), "Could not get icon");
  EXPECT_EQ(log.str(), "JPEG 2000 image data is not supported by this decoder\n");
}

TEST(IconDecoding, BrokenOrOversizedPngDataIsNotAnIcon) {
  auto truncated = fixtures::png(128);
  truncated.resize(truncated.size() / 2);
  auto huge = fixtures::png(16);
  // Rewrite the IHDR width and height to 100000 x 100000 (CRC left wrong too).
  for (int i : {16, 20}) {
    // A PNG starts with an 8-byte signature, then the IHDR length and tag of 4 bytes each, which
    // puts the width at offset 16 and the height at 20. 100000 is 0x000186A0; at four bytes a
    // pixel such an image would take 40 billion bytes.
    huge[i] = 0, huge[i + 1] = 0x01, huge[i + 2] = 0x86, huge[i + 3] = 0xA0;
  }
  for (const auto& data : {truncated, huge, std::vector<std::uint8_t>{'n', 'o', 'p', 'e'}}) {
    std::ostringstream log;
    const auto png = vormix::convert_icns_data_to_png(as_text(fixtures::icns({{"ic07", data}})), log);
    ASSERT_FALSE(png);
    EXPECT_EQ(png.message(), "Could not get icon");
    EXPECT_FALSE(log.str().empty());
    // The first line break must also be the last character, so the decoder's message is exactly
    // one line however the data is broken.
    EXPECT_EQ(log.str().find('\n'), log.str().size() - 1) << "one line: " << log.str();
  }
}

TEST(IconConversion, WritesAPngOrNothing) {
  fixtures::TempDir dir;
  const auto icns = dir.path() / "A.icns";
  const auto png = dir.path() / "a.png";
  fixtures::write_file(icns, fixtures::icns_of({"ic10", "ic08"}));
  // The target already exists here, so the conversion has to replace a file and not only create
  // one.
  fixtures::write_file(png, std::string("old content that is longer than nothing"));
  const auto result = vormix::convert_icns_to_png(icns, png);
  ASSERT_TRUE(result.ok()) << result.message();
  const auto image = platform::decode_png(fixtures::read_file(png));
  ASSERT_TRUE(image);
  EXPECT_EQ(image.value().width, 256);

  const auto jp2 = dir.path() / "J.icns";
  fixtures::write_file(jp2, fixtures::icns({{"ic07", fixtures::jpeg2000_data()}}));
  // The capture spans all three failures, but only the undecodable image prints a line. A missing
  // source or target folder is reported through the result alone.
  fixtures::CaptureStdout out;
  EXPECT_FALSE(vormix::convert_icns_to_png(jp2, dir.path() / "j.png").ok());
  EXPECT_FALSE(vormix::convert_icns_to_png(dir.path() / "missing.icns", dir.path() / "m.png").ok());
  EXPECT_FALSE(vormix::convert_icns_to_png(icns, dir.path() / "no-such-folder" / "x.png").ok());
  EXPECT_EQ(out.text(), "JPEG 2000 image data is not supported by this decoder\n");
  // Only the first PNG and the two icns files are there: no partial or
  // temporary files are left behind.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.icns", "J.icns", "a.png"}));
}

TEST(PngCodec, RoundTripsPixels) {
  platform::RgbaImage image;
  image.width = 3, image.height = 2;
  // Five of the six pixels are partly transparent. A codec that premultiplied colours would lose
  // them: a red of 1 at alpha 4 would round to 0.
  image.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 255};
  const auto png = platform::encode_png(image);
  ASSERT_TRUE(png);
  const auto back = platform::decode_png(as_text(png.value()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back.value().pixels, image.pixels);
  platform::RgbaImage wrong = image;
  // 3 x 2 pixels need 24 bytes. With 23 the encoder must refuse the image and not read past the
  // end of the buffer.
  wrong.pixels.pop_back();
  EXPECT_FALSE(platform::encode_png(wrong));
}

}  // namespace
