// A multicast DNS packet from anyone on the local network, read into records
// and then into Cast receivers.

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "platform/cast/mdns_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorelune;
    // A view of the input itself: any read past the packet's end is caught.
    const QByteArrayView packet(data, static_cast<qsizetype>(size));
    const std::optional<mdns::MdnsResponse> response = mdns::parseResponse(packet);
    if (!response) {
        return 0;
    }
    for (const mdns::MdnsRecord& record : response->records) {
        // A name on the wire is at most 255 bytes, labels at most 63.
        qsizetype wire = 1;
        for (const QByteArray& label : record.name) {
            FUZZ_CHECK(!label.isEmpty() && label.size() <= 63);
            wire += 1 + label.size();
        }
        FUZZ_CHECK(wire <= 255);
        (void)mdns::nameText(record.name);
        (void)mdns::isCastServiceInstance(record.target);
        if (record.type == mdns::typeTxt) {
            (void)mdns::txtMetadata(record.texts);
        }
    }
    const QList<CastDevice> devices = mdns::castDevicesFromRecords(response->records);
    for (qsizetype i = 0; i < devices.size(); ++i) {
        FUZZ_CHECK(!devices[i].id.isEmpty() && devices[i].port != 0);
        FUZZ_CHECK(!devices[i].address.isNull());
        for (qsizetype j = 0; j < i; ++j) {
            FUZZ_CHECK(devices[j].id != devices[i].id);
        }
    }
    return 0;
}
