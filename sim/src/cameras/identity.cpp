/*
 * Gives each camera kind its fixed maker, model, firmware and vendor extension.
 */
#include "cameras/identity.h"

#include "cameras/ptp_codes.h"

namespace sim::detail {

CameraIdentity identityOf(CameraKind kind) {
    switch (kind) {
        case CameraKind::Canon: return {u"Canon Inc.", u"Canon EOS R6", u"3-1.8.1", ptp::kVendorExtensionCanon};
        case CameraKind::Sony: return {u"Sony Corporation", u"ILCE-7M3", u"3.10", ptp::kVendorExtensionSony};
        case CameraKind::Nikon: return {u"Nikon Corporation", u"Z 6", u"Ver.3.40", ptp::kVendorExtensionMicrosoft};
        // Generic leaves the switch for the return below, which also answers for a value outside
        // the enumerators.
        case CameraKind::Generic: break;
    }
    return {u"FUJIFILM", u"X-T3", u"5.00", ptp::kVendorExtensionMicrosoft};
}

}  // namespace sim::detail
