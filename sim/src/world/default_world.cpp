// Ready-made cameras in the form Windows names them, and the default world of three.
#include <algorithm>
#include <cwctype>

#include "sim/world.h"

namespace sim {
namespace {

constexpr const wchar_t* kWpdInterface = L"{6ac27878-a6fa-4155-ba85-f98f491d4f33}";

// A USB camera: the WPD device id is the device interface path, lower case, and the USB
// device node's instance id is the upper-case form Windows shows.
CameraSpec usbCamera(CameraKind kind, const wchar_t* vid, const wchar_t* pid, const std::wstring& serial,
                     const wchar_t* friendlyName) {
    auto lower = [](std::wstring s) {
        std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
        return s;
    };
    auto upper = [](std::wstring s) {
        std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
        return s;
    };
    CameraSpec camera;
    camera.kind = kind;
    camera.deviceId =
        L"\\\\?\\usb#vid_" + lower(vid) + L"&pid_" + lower(pid) + L"#" + lower(serial) + L"#" + kWpdInterface;
    camera.instanceId = L"USB\\VID_" + upper(vid) + L"&PID_" + upper(pid) + L"\\" + upper(serial);
    camera.friendlyName = friendlyName;
    return camera;
}

}  // namespace

CameraSpec CameraSpec::canon(const std::wstring& serial) {
    return usbCamera(CameraKind::Canon, L"04a9", L"32d2", serial, L"Canon EOS R6");
}

CameraSpec CameraSpec::sony(const std::wstring& serial) {
    return usbCamera(CameraKind::Sony, L"054c", L"0c34", serial, L"Sony ILCE-7M3");
}

CameraSpec CameraSpec::nikon(const std::wstring& serial) {
    return usbCamera(CameraKind::Nikon, L"04b0", L"0443", serial, L"Nikon Z 6");
}

CameraSpec CameraSpec::generic(const std::wstring& serial) {
    return usbCamera(CameraKind::Generic, L"04cb", L"02e3", serial, L"Fujifilm X-T3");
}

void World::installDefault() {
    reset();
    plug(CameraSpec::canon());
    plug(CameraSpec::sony());
    plug(CameraSpec::nikon());
}

}  // namespace sim
