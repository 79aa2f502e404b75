// What a camera tells of itself besides its settings: who it is, its battery, its cards and
// the pictures on them, in the form host lines carry them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace settings {

// One card (a storage of the camera).
struct Card {
    std::string description;  // as the camera names it ("SD1"); may be empty
    std::uint64_t capacity = 0;
    std::uint64_t free = 0;
};

// Empty texts, and no battery level, where the camera does not say.
struct CameraInfo {
    std::string manufacturer;
    std::string model;
    std::string serial;
    std::string firmware;
    std::optional<std::uint32_t> batteryPercent;
    std::vector<Card> storage;
};

// One picture on a card: item_id as download takes it for this camera, the camera's file
// name, its size in bytes, and the folders it is in from the card's top ("DCIM/100CANON").
struct CardPicture {
    std::string itemId;
    std::string name;
    std::uint64_t size = 0;
    std::string folder;
};

}  // namespace settings
