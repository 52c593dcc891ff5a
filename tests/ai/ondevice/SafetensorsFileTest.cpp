/*
 * Assembles safetensors files in memory and checks what SafetensorsFile accepts, converts and
 * refuses. Each file is an eight-byte length, a JSON header and the tensor bytes, joined by fileOf
 * and handed to parse. A file that parses is then read through copyFloats, which checks the name,
 * the shape and the type again for each request. Refusals are mostly compared as whole
 * SafetensorsError values, so the reported tensor name matters as much as the kind.
 */
#include "ai/ondevice/SafetensorsFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tavrin {
namespace {

using Kind = SafetensorsError::Kind;

// A file of `header` (padded with spaces to `paddedTo` bytes when given,
// its length field `claimedLength` when given) followed by `data`.
Bytes fileOf(const std::string& header, const Bytes& data, std::optional<std::uint64_t> claimedLength = {}) {
    Bytes bytes(8);
    // A claimed length changes only the length field. The header is still written in full, so a
    // case can make the field disagree with the bytes that follow.
    const std::uint64_t length = claimedLength.value_or(header.size());
    // The length is stored least significant byte first: 1000 is 0x3E8, so the field starts E8 03
    // and the other six bytes are zero.
    for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Copies the floats as the machine holds them, so the bytes match the format's little-endian order
// only on a little-endian host.
Bytes floatBytes(const std::vector<float>& values) {
    Bytes bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

TEST(SafetensorsFile, ReadsFloatTensorsOfEachTypeAtAnyOffset) {
    // F32 [2,2] at 0..16, BF16 [2] at 16..20, F16 [3] at 20..26, an I64 [1]
    // at 26..34 (an odd, unaligned offset for nothing but the last).
    Bytes data = floatBytes({1.5f, -2.0f, 0.25f, 3.0f});
    // BF16 is the upper half of a single-precision float, low byte first: 80 3F is 0x3F80, which
    // widens to 0x3F800000, or 1.0.
    const Bytes bf16 = {0x80, 0x3F, 0x00, 0xC0};                // 1.0, -2.0
    // The last value is 0x0001. A zero exponent field means there is no implied leading one, so it
    // is 2^-24 and needs a different conversion from the two normal numbers before it.
    const Bytes f16 = {0x00, 0x3C, 0x00, 0xB8, 0x01, 0x00};     // 1.0, -0.5, smallest subnormal
    data.insert(data.end(), bf16.begin(), bf16.end());
    data.insert(data.end(), f16.begin(), f16.end());
    // Eight zero bytes back the I64 tensor. Without them the data would end at 26 and its range
    // 26..34 would be out of bounds, failing the whole parse.
    data.insert(data.end(), 8, 0);
    const std::string header =
        R"({"__metadata__":{"format":"pt"},"w":{"dtype":"F32","shape":[2,2],"data_offsets":[0,16]},)"
        R"("b":{"dtype":"BF16","shape":[2],"data_offsets":[16,20]},"h":{"dtype":"F16","shape":[3],"data_offsets":[20,26]},)"
        R"("ids":{"dtype":"I64","shape":[1],"data_offsets":[26,34]}})";
    auto file = SafetensorsFile::parse(fileOf(header, data));
    ASSERT_TRUE(file.has_value()) << describe(file.error());

    std::vector<float> w(4), b(2), h(3);
    const std::int64_t square[] = {2, 2}, pair[] = {2}, triple[] = {3}, one[] = {1};
    ASSERT_TRUE(file->copyFloats("w", square, w));
    ASSERT_TRUE(file->copyFloats("b", pair, b));
    ASSERT_TRUE(file->copyFloats("h", triple, h));
    EXPECT_EQ(w, (std::vector<float>{1.5f, -2.0f, 0.25f, 3.0f}));
    EXPECT_EQ(b, (std::vector<float>{1.0f, -2.0f}));
    EXPECT_EQ(h[0], 1.0f);
    EXPECT_EQ(h[1], -0.5f);
    EXPECT_FLOAT_EQ(h[2], 5.9604645e-8f);

    std::vector<float> ids(1);
    // An I64 tensor passes parse and is refused only when floats are requested from it, so a file
    // may carry tensors of other types. A dtype that is not recognised at all, such as F128 in the
    // next test, already fails in parse.
    EXPECT_EQ(file->copyFloats("ids", one, ids).error().kind, Kind::unsupportedType);
    // The four values of "w" are stored as [2,2], so asking for [2] is refused instead of copying
    // a part.
    EXPECT_EQ(file->copyFloats("w", pair, b).error(), SafetensorsError::of(Kind::unexpectedShape, "w"));
    EXPECT_EQ(file->copyFloats("gone", pair, b).error(), SafetensorsError::of(Kind::missingTensor, "gone"));
}

TEST(SafetensorsFile, RefusesHostileHeaders) {
    // The data section is 16 bytes long, which is the upper bound for every offset in the cases
    // below.
    const Bytes data = floatBytes({1, 2, 3, 4});
    auto entry = [](const std::string& body) { return R"({"t":)" + body + "}"; };
    struct Case {
        const char* name;
        Bytes file;
        SafetensorsError error;
    };
    // Faults in the form of an entry share this one error. Faults of the file or of the header as
    // a whole carry no tensor name.
    const SafetensorsError t = SafetensorsError::of(Kind::invalidEntry, "t");
    // Several numbers are chosen to wrap in 64 bits. A length of 2^64 - 4 plus the eight-byte
    // field wraps to 4. The shape 2^32 × 2^32 × 4 has 2^66 elements, which wraps to 0. The
    // dimension 2^62 + 1 times four bytes is 2^64 + 4, which wraps to exactly the 4 bytes its
    // offsets span, so an unchecked product would look right. In the overlap case the tensors
    // share bytes 4..8 and the error names "b", the one that starts later.
    const Case cases[] = {
        {"shorter than the length field", Bytes{1, 0, 0}, SafetensorsError::of(Kind::invalidHeaderSize)},
        {"length past the end", fileOf("{}", data, 1000), SafetensorsError::of(Kind::invalidHeaderSize)},
        {"length near 2^64", fileOf("{}", data, ~std::uint64_t{0} - 3), SafetensorsError::of(Kind::invalidHeaderSize)},
        {"length zero", fileOf("", data), SafetensorsError::of(Kind::invalidHeaderSize)},
        {"header not JSON", fileOf("{\"t\":", data), SafetensorsError::of(Kind::invalidHeader)},
        {"header an array", fileOf("[1,2]", data), SafetensorsError::of(Kind::invalidHeader)},
        {"repeated name", fileOf(R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[0,4]},)"
                                 R"("t":{"dtype":"F32","shape":[1],"data_offsets":[4,8]}})", data),
         SafetensorsError::of(Kind::invalidHeader)},
        {"metadata not an object", fileOf(R"({"__metadata__":3})", data), SafetensorsError::of(Kind::invalidHeader)},
        {"entry not an object", fileOf(entry("7"), data), t},
        {"missing shape", fileOf(entry(R"({"dtype":"F32","data_offsets":[0,4]})"), data), t},
        {"extra member", fileOf(entry(R"({"dtype":"F32","shape":[1],"data_offsets":[0,4],"x":1})"), data), t},
        {"negative dimension", fileOf(entry(R"({"dtype":"F32","shape":[-1],"data_offsets":[0,4]})"), data), t},
        {"fractional dimension", fileOf(entry(R"({"dtype":"F32","shape":[1.5],"data_offsets":[0,4]})"), data), t},
        {"negative offset", fileOf(entry(R"({"dtype":"F32","shape":[1],"data_offsets":[-4,0]})"), data), t},
        {"three offsets", fileOf(entry(R"({"dtype":"F32","shape":[1],"data_offsets":[0,4,8]})"), data), t},
        {"unknown dtype", fileOf(entry(R"({"dtype":"F128","shape":[1],"data_offsets":[0,16]})"), data),
         SafetensorsError::of(Kind::unsupportedType, "t")},
        {"end past the data", fileOf(entry(R"({"dtype":"F32","shape":[5],"data_offsets":[0,20]})"), data),
         SafetensorsError::of(Kind::outOfBounds, "t")},
        {"offsets reversed", fileOf(entry(R"({"dtype":"F32","shape":[0],"data_offsets":[8,4]})"), data),
         SafetensorsError::of(Kind::outOfBounds, "t")},
        {"huge offsets", fileOf(entry(R"({"dtype":"F32","shape":[1],"data_offsets":[18446744073709551612,18446744073709551615]})"), data),
         SafetensorsError::of(Kind::outOfBounds, "t")},
        {"shape larger than its bytes", fileOf(entry(R"({"dtype":"F32","shape":[2,2],"data_offsets":[0,8]})"), data),
         SafetensorsError::of(Kind::shapeMismatch, "t")},
        {"shape smaller than its bytes", fileOf(entry(R"({"dtype":"F32","shape":[1],"data_offsets":[0,8]})"), data),
         SafetensorsError::of(Kind::shapeMismatch, "t")},
        {"element count overflows", fileOf(entry(R"({"dtype":"F32","shape":[4294967296,4294967296,4],"data_offsets":[0,16]})"), data),
         SafetensorsError::of(Kind::shapeMismatch, "t")},
        {"byte count overflows", fileOf(entry(R"({"dtype":"F32","shape":[4611686018427387905],"data_offsets":[0,4]})"), data),
         SafetensorsError::of(Kind::shapeMismatch, "t")},
        {"tensors overlap", fileOf(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},)"
                                   R"("b":{"dtype":"F32","shape":[2],"data_offsets":[4,12]}})", data),
         SafetensorsError::of(Kind::overlap, "b")},
    };
    for (const auto& c : cases) {
        const auto refused = SafetensorsFile::parse(c.file);
        // Stops at the first file that is accepted, because the next line reads an error that only
        // a refusal holds.
        ASSERT_FALSE(refused.has_value()) << c.name;
        EXPECT_EQ(refused.error(), c.error) << c.name << ": " << describe(refused.error());
    }
    // A zero-sized tensor owns no bytes and may sit anywhere in range.
    EXPECT_TRUE(SafetensorsFile::parse(fileOf(R"({"a":{"dtype":"F32","shape":[4],"data_offsets":[0,16]},)"
                                              R"("e":{"dtype":"F32","shape":[3,0],"data_offsets":[8,8]}})", data)));
}

TEST(SafetensorsFile, DescribesRefusalsWithTheEntryName) {
    EXPECT_EQ(describe(SafetensorsError::of(Kind::shapeMismatch, "encoder.layer.0.output.dense.weight")),
              "本机模型权重文件的张量形状与数据长度不符：encoder.layer.0.output.dense.weight。");
    // A hostile name is cut and made valid text.
    const auto error = SafetensorsError::of(Kind::invalidEntry, std::string(500, 'x') + "\xff");
    // The name given is 501 bytes: 500 letters and a byte that never occurs in UTF-8. The limit is
    // applied when the error is made, so the stored name itself is 120 bytes, not just its
    // description.
    EXPECT_EQ(error.tensor.size(), 120u);
    // Without a tensor name the sentence simply ends; no colon or empty name is added.
    EXPECT_EQ(describe(SafetensorsError::of(Kind::unreadable)), "无法读取本机模型的权重文件。");
}

}  // namespace
}  // namespace tavrin
