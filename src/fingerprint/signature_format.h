#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fingerprint/signature.h"

namespace sonarel::fingerprint {

// The signature bytes of the service's format. An unsupported sample rate or peaks out of
// frame order are broken contracts: the process ends with a message.
std::vector<std::uint8_t> encode_signature(const Signature& signature);

// "data:audio/vnd.shazam.sig;base64," followed by the Base64 of encode_signature.
std::string signature_data_uri(const Signature& signature);

}  // namespace sonarel::fingerprint
