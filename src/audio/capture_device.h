#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/capture_failure.h"

namespace sonarel::audio {

// One packet as the device holds it: `frames` frames of 2 bytes each at `data`.
// When `silent` is set the bytes are not to be read; the packet stands for zeros.
struct Packet {
  const std::uint8_t* data = nullptr;
  std::uint32_t frames = 0;
  bool silent = false;
};

// Told by a device which endpoint it is about to call into, before its first call into
// that endpoint's driver: a call that never returns is then known by its endpoint, and
// only that endpoint is refused afterwards.
class EndpointGate {
 public:
  virtual ~EndpointGate() = default;
  // `endpoint` is the system's id of the endpoint; the failure when it must not be opened.
  virtual std::expected<void, CaptureFailure> enter(const std::string& endpoint) = 0;
  // The device that entered an endpoint has been released.
  virtual void leave() {}
};

// One sound source's endpoint, opened for 16 000 Hz mono signed 16-bit delivery.
// Every call is made on the capture thread that created the device.
class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;

  // Opens and starts the device with a wake-up event, telling `gate` each endpoint before
  // calling into it; the failure otherwise.
  virtual std::expected<void, CaptureFailure> open(EndpointGate& gate) = 0;
  // Waits for the next wake-up. False after `limit` without one, or when the wait fails.
  // One wake-up may stand for several packets: the event is signalled once however many
  // arrived since the last wait.
  virtual bool wait(std::chrono::milliseconds limit) = 0;
  // Reads the next waiting packet and hands it to `consume` while the device still holds
  // it; false when no packet waits. A packet of 0 frames is not handed on.
  virtual std::expected<bool, std::string> read_packet(const std::function<void(const Packet&)>& consume) = 0;
  // Stops the stream after a requested stop.
  virtual void stop() = 0;
  // How long the stream has run since open(), by its own clock. Only an endpoint that
  // sends nothing while nothing plays (loopback) has one: the capture then records its
  // quiet time as silence. An endpoint that always sends (a microphone) has none, and a
  // quiet one is broken.
  virtual std::optional<std::chrono::nanoseconds> running_time() { return std::nullopt; }
  // The open endpoint's name as the user knows it; empty when it has none.
  virtual std::string name() { return {}; }
  // The name of the device the user chose when it was not there at open(), and the
  // system's default was opened in its place; none otherwise.
  virtual std::optional<std::string> missing_choice() { return std::nullopt; }
  // Whether the endpoint this device stands for has moved: the system's default for its
  // kind of sound is another endpoint now, or the chosen device that was missing is back. A notification says so at any time and costs
  // nothing to ask; with `ask_system` set the device also compares the default's id with
  // its own, for systems that send no notification.
  virtual bool default_moved(bool ask_system) {
    (void)ask_system;
    return false;
  }
};

// Makes the device on the capture thread itself (COM objects live on one thread).
using CaptureDeviceFactory = std::function<std::unique_ptr<CaptureDevice>()>;

}  // namespace sonarel::audio
