#include "events/camera_serials.h"

#include <map>
#include <mutex>

#include "events/json.h"

namespace events {
namespace {

struct Known {
    std::string serialLiteral;
    std::uint64_t owner = 0;
};

struct Serials {
    std::mutex mutex;
    std::map<std::string, Known, std::less<>> byIdLiteral;  // keyed by the camera id's JSON literal
};

Serials& serials() {
    static Serials instance;
    return instance;
}

// The JSON string literal after `"camera_id":` in a body as the catalogue builds it (quotes
// inside a value are always escaped, so the member name cannot occur inside a value).
std::optional<std::string_view> cameraIdLiteral(std::string_view body) {
    constexpr std::string_view kMember = R"("camera_id":")";
    const std::size_t at = body.find(kMember);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t open = at + kMember.size() - 1;
    for (std::size_t i = open + 1; i < body.size(); ++i) {
        if (body[i] == '\\') {
            ++i;
        } else if (body[i] == '"') {
            return body.substr(open, i + 1 - open);
        }
    }
    return std::nullopt;
}

}  // namespace

void rememberSerial(std::string_view cameraId, std::string_view serial, std::uint64_t owner) {
    std::lock_guard lock(serials().mutex);
    serials().byIdLiteral[jsonQuote(cameraId)] = {jsonQuote(serial), owner};
}

void forgetSerial(std::string_view cameraId, std::uint64_t owner) {
    std::lock_guard lock(serials().mutex);
    const auto known = serials().byIdLiteral.find(jsonQuote(cameraId));
    if (known != serials().byIdLiteral.end() && known->second.owner == owner) serials().byIdLiteral.erase(known);
}

std::optional<std::string> serialLiteralFor(std::string_view body) {
    const std::optional<std::string_view> id = cameraIdLiteral(body);
    if (!id) return std::nullopt;
    std::lock_guard lock(serials().mutex);
    const auto known = serials().byIdLiteral.find(*id);
    if (known == serials().byIdLiteral.end()) return std::nullopt;
    return known->second.serialLiteral;
}

}  // namespace events
