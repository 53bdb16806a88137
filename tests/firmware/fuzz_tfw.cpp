// libFuzzer target: long-range firmware files (.tfw) of any shape through the
// file reader, every payload line it accepts through the bootloader frame
// that carries it, and the input's bytes as a device's answers through the
// frame receiver.
//
// Input: the file's bytes.

#include "BootFrame.h"
#include "FuzzSupport.h"
#include "LongRangeFirmware.h"
#include "UTfw.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    TTfwImage image;
    const bool valid = ParseTfwText(image, bytes);
    FUZZ_CHECK(valid == image.valid);
    FUZZ_CHECK(valid ? image.error.isEmpty() && !image.payloads.isEmpty()
                     : !image.error.isEmpty() && image.payloads.isEmpty());
    if (image.hasRecord)
        FUZZ_CHECK(std::equal(kTfwRecordPrefix.begin(), kTfwRecordPrefix.end(), image.unlock.begin()));
    else
        FUZZ_CHECK(image.command6Value == 1 && image.unlock == (std::array<uint8_t, 4>{}));

    // Every accepted line fits one frame, which the receiver takes back whole.
    QByteArray again;
    if (image.hasRecord) {
        QByteArray record(reinterpret_cast<const char*>(image.unlock.data()), 4);
        record += char(image.command6Value == 1 ? 0 : 1);
        again += "?" + record.toHex() + "\r\n";
    }
    for (const QByteArray& payload : std::as_const(image.payloads)) {
        FUZZ_CHECK(payload.size() >= 1 && payload.size() <= kTfwMaxPayloadBytes && BootFrameCanCarry(int(payload.size())));
        const QByteArray frame = BuildBootFrame(3, payload);
        FUZZ_CHECK(frame.size() == payload.size() + 4 && uint8_t(frame.at(0)) == 0xA3);
        FUZZ_CHECK(BootLengthFromCode(uint8_t(frame.at(1)) & 0x1F) == payload.size());
        FUZZ_CHECK(frame.mid(2, payload.size()) == payload);
        BootFrameReceiver receiver;
        std::optional<QByteArray> received;
        for (int i = 0; i < frame.size(); ++i) {
            FUZZ_CHECK(!received);
            received = receiver.feed(uint8_t(frame.at(i)));
        }
        FUZZ_CHECK(received && *received == frame);
        FUZZ_CHECK(!BootReplyGood(frame)); // status 0: a sent frame is no good reply
        again += "!" + payload.toHex() + "\r\n";
    }
    // The lines written out again read as the same image.
    if (valid) {
        TTfwImage reread;
        FUZZ_CHECK(ParseTfwText(reread, again));
        FUZZ_CHECK(reread.payloads == image.payloads && reread.command6Value == image.command6Value
                   && reread.hasRecord == image.hasRecord);
    }

    // The same bytes as what a device sends: every frame the receiver
    // completes starts a frame and holds its decoded length.
    BootFrameReceiver receiver;
    for (size_t i = 0; i < size; ++i) {
        if (const std::optional<QByteArray> frame = receiver.feed(data[i])) {
            FUZZ_CHECK((uint8_t(frame->at(0)) & 0xE0) == 0xA0);
            FUZZ_CHECK(frame->size() == BootLengthFromCode(uint8_t(frame->at(1)) & 0x1F) + 4);
            BootReplyGood(*frame);
            FUZZ_CHECK(receiver.count() == 0);
        }
        FUZZ_CHECK(receiver.count() >= 0 && receiver.count() <= 256);
    }
    return 0;
}
