// libFuzzer target: port names of any shape (settings file, port dialog,
// "-port=" of the command line) through the port-name reader and its text
// form.
//
// Input: the name as UTF-8. Properties: every name reads as some port; the
// text form the settings file stores reads back as the same port.

#include "FuzzSupport.h"
#include "PortName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const PortAddress a = ParsePortName(name);
    if (a.kind == PortKind::Serial) {
        FUZZ_CHECK(a.comNumber >= 0 && a.comNumber <= 255);
        FUZZ_CHECK(!a.device.isEmpty());
    } else {
        FUZZ_CHECK(!a.service.isEmpty());
        const int port = ServicePortNumber(a.service);
        FUZZ_CHECK(port >= -1 && port <= 65535);
    }
    const QString text = PortNameText(a);
    const PortAddress again = ParsePortName(text);
    FUZZ_CHECK(again == a);
    FUZZ_CHECK(PortNameText(again) == text);
    return 0;
}
