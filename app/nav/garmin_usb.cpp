// The Garmin receiver's USB interface through libusb: one vendor-specific
// interface with a bulk OUT, a bulk IN and an interrupt IN endpoint. The
// kernel's garmin_gps driver claims it as a serial port when loaded; it is
// detached while the program holds the interface (the udev rule shipped
// with the program gives the user access to the device).

#include <libusb.h>

#include <mutex>

#include "app/nav/garmin_gps.h"

namespace {

constexpr uint16_t kGarminVendor = 0x091E;

// One thread reads through ReadInterrupt or ReadBulk while another may call Cancel. pending_ holds
// a single transfer, so two reads must not run at once. Close takes no lock and waits for nothing:
// a running read has to return before it is called, ended by Cancel if need be.
class UsbGarminTransport : public GarminTransport {
public:
    ~UsbGarminTransport() override { Close(); }

    bool Open() override;
    int PacketSize() const override { return packetSize_; }
    bool Write(const QByteArray& bytes) override;
    int ReadInterrupt(uint8_t* buffer, int size, int timeoutMs) override
    {
        return Transfer(interruptIn_, LIBUSB_TRANSFER_TYPE_INTERRUPT, buffer, size, timeoutMs);
    }
    int ReadBulk(uint8_t* buffer, int size, int timeoutMs) override
    {
        return Transfer(bulkIn_, LIBUSB_TRANSFER_TYPE_BULK, buffer, size, timeoutMs);
    }
    void Cancel() override;
    void Close() override;

private:
    // The receiver's interface among the device's: false when it has none.
    bool FindEndpoints(libusb_device* device);
    // An asynchronous transfer waited for, so that Cancel can end it from
    // another thread.
    int Transfer(uint8_t endpoint, uint8_t type, uint8_t* buffer, int size, int timeoutMs);

    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    int interface_ = -1;
    bool claimed_ = false;
    uint8_t bulkIn_ = 0;
    uint8_t bulkOut_ = 0;
    uint8_t interruptIn_ = 0;
    // What PacketSize reports until FindEndpoints puts the bulk OUT endpoint's own size in its
    // place.
    int packetSize_ = 64;
    std::mutex lock_;  // guards the pending transfer and the cancel flag
    libusb_transfer* pending_ = nullptr;
    // Stays true once set: neither Open nor Close resets it, so after Cancel each later read on
    // this object returns -1.
    bool cancelled_ = false;
};

bool UsbGarminTransport::FindEndpoints(libusb_device* device)
{
    libusb_config_descriptor* config = nullptr;
    // A device without an active configuration still has a first one to describe, hence the
    // fallback to index 0.
    if (libusb_get_active_config_descriptor(device, &config) != 0 &&
        libusb_get_config_descriptor(device, 0, &config) != 0)
        return false;
    bool found = false;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        if (config->interface[i].num_altsetting < 1) continue;
        const libusb_interface_descriptor& alt = config->interface[i].altsetting[0];
        // 0 stands for "not seen": address 0 is USB's control endpoint, which no interface lists.
        // The addresses are gathered in locals so that an interface with only some of the three
        // leaves the members as they were.
        uint8_t bulkIn = 0, bulkOut = 0, interruptIn = 0;
        int packetSize = 0;
        for (int e = 0; e < alt.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& ep = alt.endpoint[e];
            const int kind = ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
            const bool in = (ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
            if (kind == LIBUSB_TRANSFER_TYPE_BULK && in) bulkIn = ep.bEndpointAddress;
            if (kind == LIBUSB_TRANSFER_TYPE_BULK && !in) {
                bulkOut = ep.bEndpointAddress;
                // Bits 0 to 10 are the packet size; the bits above them count extra transactions.
                // 0x0200 gives 512.
                packetSize = ep.wMaxPacketSize & 0x7FF;
            }
            if (kind == LIBUSB_TRANSFER_TYPE_INTERRUPT && in) interruptIn = ep.bEndpointAddress;
        }
        // Mass-storage Garmin devices share the vendor id but not this
        // interface.
        if (bulkIn && bulkOut && interruptIn) {
            interface_ = alt.bInterfaceNumber;
            bulkIn_ = bulkIn;
            bulkOut_ = bulkOut;
            interruptIn_ = interruptIn;
            packetSize_ = packetSize > 0 ? packetSize : 64;
            found = true;
        }
    }
    libusb_free_config_descriptor(config);
    return found;
}

bool UsbGarminTransport::Open()
{
    if (handle_) return true;
    if (libusb_init(&context_) != 0) {
        context_ = nullptr;
        return false;
    }
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &devices);
    // A failed listing makes count negative, which skips the loop. A device that fails at one of
    // the steps is passed over, and the next match overwrites the interface and endpoints stored
    // for it.
    for (ssize_t i = 0; i < count && !handle_; ++i) {
        libusb_device_descriptor desc;
        if (libusb_get_device_descriptor(devices[i], &desc) != 0 || desc.idVendor != kGarminVendor) continue;
        if (!FindEndpoints(devices[i])) continue;
        libusb_device_handle* handle = nullptr;
        if (libusb_open(devices[i], &handle) != 0) continue;
        // With auto-detach on, libusb also gives the interface back to the kernel driver on
        // release. The results of these calls are not checked, since the claim below decides.
        libusb_set_auto_detach_kernel_driver(handle, 1);
        if (libusb_kernel_driver_active(handle, interface_) == 1)
            libusb_detach_kernel_driver(handle, interface_);
        if (libusb_claim_interface(handle, interface_) != 0) {
            libusb_close(handle);
            continue;
        }
        handle_ = handle;
        claimed_ = true;
    }
    // The 1 drops the list's reference to each device; the open handle holds one of its own, so
    // the claimed device outlives the list.
    if (devices) libusb_free_device_list(devices, 1);
    if (!handle_) {
        libusb_exit(context_);
        context_ = nullptr;
    }
    return handle_ != nullptr;
}

bool UsbGarminTransport::Write(const QByteArray& bytes)
{
    if (!handle_) return false;
    int sent = 0;
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData()));
    // This synchronous call is not entered in pending_, so Cancel does not end it; the timeout of
    // 1000 ms does. The const_cast is needed because libusb has one buffer type for both
    // directions, and an OUT transfer only reads it.
    const int r = libusb_bulk_transfer(handle_, bulkOut_, data, int(bytes.size()), &sent, 1000);
    return r == 0 && sent == bytes.size();
}

// Runs inside libusb's event handling. user_data points at a local of Transfer, which therefore
// may not return before this has run.
extern "C" void LIBUSB_CALL GarminTransferDone(libusb_transfer* transfer)
{
    *static_cast<int*>(transfer->user_data) = 1;
}

// Returns the bytes received, which can be 0 after a timeout, or -1 when there is no open handle,
// the read was cancelled or the transfer failed. To libusb a timeout of 0 means no limit.
int UsbGarminTransport::Transfer(uint8_t endpoint, uint8_t type, uint8_t* buffer, int size, int timeoutMs)
{
    if (!handle_ || size <= 0) return -1;
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (!transfer) return -1;
    int completed = 0;
    if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT)
        libusb_fill_interrupt_transfer(transfer, handle_, endpoint, buffer, size, GarminTransferDone,
                                       &completed, unsigned(timeoutMs));
    else
        libusb_fill_bulk_transfer(transfer, handle_, endpoint, buffer, size, GarminTransferDone, &completed,
                                  unsigned(timeoutMs));
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Flag test and submission share one lock, so Cancel either comes first and nothing is
        // submitted, or comes later and finds pending_ set.
        if (cancelled_ || libusb_submit_transfer(transfer) != 0) {
            libusb_free_transfer(transfer);
            return -1;
        }
        pending_ = transfer;
    }
    while (!completed) {
        // A Write on another thread handles events of the same context and may complete this
        // transfer. Passing the flag makes libusb recheck it before it sleeps, so that completion
        // is not missed.
        const int r = libusb_handle_events_completed(context_, &completed);
        if (r != 0 && r != LIBUSB_ERROR_INTERRUPTED) {
            // The event loop broke: end the transfer and wait for its end.
            libusb_cancel_transfer(transfer);
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Has to come before the transfer is freed, or Cancel could pass libusb a dangling
        // pointer.
        pending_ = nullptr;
    }
    int result = -1;
    if (transfer->status == LIBUSB_TRANSFER_COMPLETED)
        result = transfer->actual_length;
    else if (transfer->status == LIBUSB_TRANSFER_TIMED_OUT)
        result = transfer->actual_length;  // usually 0: nothing came in time
    libusb_free_transfer(transfer);
    return result;
}

void UsbGarminTransport::Cancel()
{
    std::lock_guard<std::mutex> guard(lock_);
    cancelled_ = true;
    // Only requests the end: the event loop in Transfer still has to see the cancelled status
    // before the read returns.
    if (pending_) libusb_cancel_transfer(pending_);
}

// Releases in the reverse order of Open: interface, handle, context. The null checks and resets
// make a second call harmless, as when the destructor follows an explicit Close.
void UsbGarminTransport::Close()
{
    if (handle_) {
        if (claimed_) libusb_release_interface(handle_, interface_);
        claimed_ = false;
        libusb_close(handle_);
        handle_ = nullptr;
    }
    if (context_) {
        libusb_exit(context_);
        context_ = nullptr;
    }
}

}  // namespace

// The transport comes back unopened: until Open succeeds, Write returns false and the reads return
// -1.
std::unique_ptr<GarminTransport> MakeUsbGarminTransport() { return std::make_unique<UsbGarminTransport>(); }
