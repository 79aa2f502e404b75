// Object contents held in memory.
#include <cstring>
#include <stdexcept>

#include "sim/world.h"

namespace sim {

std::vector<std::uint8_t> ObjectData::bytes() const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size()));
    // An empty object gives an empty vector without a call to read.
    if (!out.empty()) read(0, out.data(), out.size());
    return out;
}

namespace {

class ByteData final : public ObjectData {
public:
    explicit ByteData(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    void read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override {
        // The offset is checked first so that the subtraction cannot wrap, as offset + n could.
        // With 10 bytes, offset 8 and n 3 throw because 3 > 2, while offset 10 and n 0 pass.
        if (offset > bytes_.size() || n > bytes_.size() - offset) throw std::out_of_range("ObjectData::read");
        if (n != 0) std::memcpy(out, bytes_.data() + offset, n);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::shared_ptr<const ObjectData> bytesData(std::vector<std::uint8_t> bytes) {
    return std::make_shared<ByteData>(std::move(bytes));
}

}  // namespace sim
