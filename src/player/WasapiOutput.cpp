/*
 * Plays Int16 frames through WASAPI's shared mode. open() must succeed first: it takes the default
 * device, its mix format and the render and clock services. write() then converts frames into the
 * device buffer and starts the stream with the first of them, while positionUs() reads the device
 * clock. A failed buffer, start or clock call sets m_lost for good, and a watcher that Windows
 * calls on its own thread sets an atomic flag; isLost() joins the two.
 */
#include "WasapiOutput.h"

#include "DeviceSamples.h"

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

namespace {

template<typename T>
void release(T *&object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// The mix format's sample type; an extensible format names it by a GUID whose first field
// is the plain format's tag.
DeviceSamples::Type sampleOf(const WAVEFORMATEX &format)
{
    WORD tag = format.wFormatTag;
    // An extensible header adds 22 bytes to the plain one; with fewer, the cast would read past
    // the format.
    if (tag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22) {
        const auto &extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE &>(format);
        static const GUID base = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
        GUID sub = extensible.SubFormat;
        const unsigned long subTag = sub.Data1;
        // The tag is cut out so that the rest compares as a whole: 3 in the first field gives tag
        // 3, as in a plain float format.
        sub.Data1 = 0;
        if (!IsEqualGUID(sub, base))
            return DeviceSamples::Type::Unknown;
        tag = WORD(subTag);
    }
    if (tag == WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 32)
        return DeviceSamples::Type::Float32;
    if (tag == WAVE_FORMAT_PCM) {
        switch (format.wBitsPerSample) {
        case 16: return DeviceSamples::Type::Int16;
        case 24: return DeviceSamples::Type::Int24;
        case 32: return DeviceSamples::Type::Int32;
        default: break;
        }
    }
    return DeviceSamples::Type::Unknown;
}

} // namespace

// Windows tells on a thread of its own when the default output changes or the device goes:
// the stream then plays nowhere the user listens.
class WasapiOutput::DeviceWatch : public IMMNotificationClient
{
public:
    explicit DeviceWatch(const wchar_t *deviceId)
        : m_deviceId(deviceId)
    {
    }
    virtual ~DeviceWatch() = default;

    bool changed() const { return m_changed; }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Kept in a local, as m_references is gone once the object has deleted itself.
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IMMNotificationClient))) {
            *object = static_cast<IMMNotificationClient *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override
    {
        // Told again of the same device (its service restarted, say): it plays on.
        if (flow == eRender && role == eConsole && !isOurs(id))
            m_changed = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override
    {
        if (isOurs(id) && state != DEVICE_STATE_ACTIVE)
            m_changed = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override
    {
        if (isOurs(id))
            m_changed = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override
    {
        return S_OK;
    }

private:
    // A null id matches no device, so losing the last default output counts as a change.
    bool isOurs(LPCWSTR id) const { return id && m_deviceId == id; }

    // A copy, as open() frees the system's string; it never changes, so the notifying thread needs
    // no lock.
    const std::wstring m_deviceId;
    // Starts with the creator's own reference, which release(m_watch) gives up.
    std::atomic<ULONG> m_references{1};
    std::atomic<bool> m_changed{false};
};

WasapiOutput::~WasapiOutput()
{
    stop();
    // Unregistered before our reference goes, so no notification reaches a deleted watch.
    if (m_enumerator && m_watch)
        m_enumerator->UnregisterEndpointNotificationCallback(m_watch);
    release(m_watch);
    release(m_clock);
    release(m_render);
    release(m_client);
    release(m_enumerator);
}

// Call once per object: the pointers are filled without releasing older ones. On false, what was
// obtained so far stays for the destructor.
bool WasapiOutput::open(int bufferMs)
{
    // COM is the player's for its whole life (its main() enters it).
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void **>(&m_enumerator))))
        return false;
    IMMDevice *device = nullptr;
    if (FAILED(m_enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device)))
        return false;
    LPWSTR deviceId = nullptr;
    if (SUCCEEDED(device->GetId(&deviceId))) {
        m_watch = new DeviceWatch(deviceId);
        CoTaskMemFree(deviceId);
        // The output opens without a watch too; a null m_watch leaves the destructor nothing to
        // unregister.
        if (FAILED(m_enumerator->RegisterEndpointNotificationCallback(m_watch)))
            release(m_watch);
    }
    const HRESULT activated = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                               reinterpret_cast<void **>(&m_client));
    device->Release();
    if (FAILED(activated))
        return false;

    WAVEFORMATEX *mix = nullptr;
    if (FAILED(m_client->GetMixFormat(&mix)))
        return false;
    m_sample = sampleOf(*mix);
    m_deviceChannels = mix->nChannels;
    m_deviceFrameBytes = mix->nBlockAlign;
    m_format.setSampleFormat(QAudioFormat::Int16);
    m_format.setSampleRate(int(mix->nSamplesPerSec));
    // A melody is mono or stereo: on a device with more channels it plays on the front
    // pair (the first two in every channel layout), the others silent.
    m_format.setChannelCount(std::min(m_deviceChannels, 2));
    // An unusable mix becomes E_FAIL instead of a return, so the format is still freed below. A
    // stereo float mix needs frames of at least 2 * 4 = 8 bytes. The buffer length is in 100 ns
    // units: 100 ms is 1000000.
    const HRESULT initialized =
        m_sample == DeviceSamples::Type::Unknown || m_deviceChannels < 1
                || m_deviceFrameBytes < m_deviceChannels * DeviceSamples::bytesOf(m_sample)
            ? E_FAIL
            : m_client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_NOPERSIST,
                                   REFERENCE_TIME(bufferMs) * 10000, 0, mix, nullptr);
    CoTaskMemFree(mix);
    if (FAILED(initialized) || FAILED(m_client->GetBufferSize(&m_bufferFrames))
        || FAILED(m_client->GetService(__uuidof(IAudioRenderClient),
                                       reinterpret_cast<void **>(&m_render)))
        || FAILED(m_client->GetService(__uuidof(IAudioClock), reinterpret_cast<void **>(&m_clock))))
        return false;
    UINT64 frequency = 0;
    if (FAILED(m_clock->GetFrequency(&frequency)) || frequency == 0)
        return false;
    m_clockFrequency = frequency;
    return true;
}

bool WasapiOutput::lostAfter(long result)
{
    // Never cleared, so a later call that succeeds still reports the loss.
    if (FAILED(result))
        m_lost = true;
    return m_lost;
}

qint64 WasapiOutput::bytesFree()
{
    UINT32 padding = 0;
    if (!m_client || lostAfter(m_client->GetCurrentPadding(&padding)))
        return 0;
    // Padding is what still waits to be played: with 1200 of 4800 frames waiting, stereo Int16 has
    // 3600 * 4 = 14400 bytes free. The min keeps the unsigned difference from wrapping.
    return qint64(m_bufferFrames - std::min(padding, m_bufferFrames)) * m_format.bytesPerFrame();
}

qint64 WasapiOutput::write(const char *data, qint64 size)
{
    const int frameBytes = m_format.bytesPerFrame();
    // Rounded down to whole frames: 1001 bytes at 4 a frame make 250 frames, and 1000 is returned.
    // bytesFree() may itself find the loss, so m_lost is tested after it.
    const UINT32 frames = UINT32(std::min(size, bytesFree()) / frameBytes);
    if (m_lost || frames == 0)
        return m_lost ? -1 : 0;
    BYTE *buffer = nullptr;
    if (lostAfter(m_render->GetBuffer(frames, &buffer)))
        return -1;
    DeviceSamples::write(reinterpret_cast<const qint16 *>(data), frames, m_format.channelCount(),
                         m_sample, m_deviceFrameBytes, buffer);
    if (lostAfter(m_render->ReleaseBuffer(frames, 0)))
        return -1;
    // Started once something is there to play, so the device's clock begins with it.
    if (!m_started) {
        m_started = true;
        if (lostAfter(m_client->Start()))
            return -1;
    }
    return qint64(frames) * frameBytes;
}

qint64 WasapiOutput::positionUs()
{
    UINT64 position = 0;
    UINT64 sampledAt = 0; // in 100 ns
    // On failure the last position stands, so time halts instead of jumping to zero.
    if (!m_clock || lostAfter(m_clock->GetPosition(&position, &sampledAt)))
        return m_lastPositionUs;
    const quint64 f = m_clockFrequency;
    // Whole seconds and remainder are scaled apart to avoid overflow: 960000 at 384000 a second
    // gives 2000000 + 500000 us.
    qint64 us = qint64(position / f * 1000000 + position % f * 1000000 / f);
    // The position was taken when the device last reported, up to a period ago.
    LARGE_INTEGER counter;
    LARGE_INTEGER counterFrequency;
    if (m_started && position > 0 && QueryPerformanceCounter(&counter)
        && QueryPerformanceFrequency(&counterFrequency) && counterFrequency.QuadPart > 0) {
        const qint64 now = qint64(counter.QuadPart / counterFrequency.QuadPart * 10000000
                                  + counter.QuadPart % counterFrequency.QuadPart * 10000000
                                        / counterFrequency.QuadPart);
        // The reading's age counts for 20 ms at most and never below zero; 50000 units of 100 ns
        // add 5000 us.
        us += std::clamp<qint64>(now - qint64(sampledAt), 0, 200000) / 10;
    }
    // The estimate can overshoot the next reading; the max keeps the position from running back.
    m_lastPositionUs = std::max(m_lastPositionUs, us);
    return m_lastPositionUs;
}

bool WasapiOutput::isLost()
{
    return m_lost || (m_watch && m_watch->changed());
}

void WasapiOutput::stop()
{
    // The destructor calls this too, so a repeated stop or a never started stream does nothing.
    if (m_client && m_started) {
        // Stop() comes first because WASAPI refuses Reset() on a running stream.
        m_client->Stop();
        m_client->Reset(); // what the buffer still holds is dropped
        m_started = false;
    }
}
