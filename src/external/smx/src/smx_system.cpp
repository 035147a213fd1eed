/*
 * Manages the life of a sound system object, from its place in a global list through output
 * selection, initialisation, periodic updates and shutdown. init() opens the driver, builds the
 * mixing network, then adds groups, channels, locks, the stream thread and reverbs; a failure at
 * any step falls through to one partial close. Units form a chain in which channel group heads
 * feed a shared target unit that feeds the sound card unit. Settings such as buffer size and
 * hardware voice limits are refused once the system is initialised. Streams are serviced by a
 * thread or, if that is disabled, by update().
 */
#include "external/smx/src/smx_system.h"

#include "external/smx/src/smx_async.h"
#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_dsp_effect.h"
#include "external/smx/src/smx_file.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_profile.h"
#include "external/smx/src/smx_stream.h"
#include "external/smx/src/smx_string.h"

#include <cstring>
#include <mutex>

namespace Smx {

namespace {

// The library-wide list lock: the system list and the sound-group lists.
std::recursive_mutex& ListLock() {
    // A function-local static is constructed on first use, even when several threads arrive at
    // once. It is recursive so that a thread already holding it, as closeSteps does while
    // releasing sound groups, may enter again.
    static std::recursive_mutex lock;
    return lock;
}

// Null comes back both for a missing name and for a failed allocation, so callers test the name as
// well before they report an out-of-memory error.
char* CopyName(const char* name) {
    return name ? FmStrdup(name) : nullptr;
}

} // namespace

// Turns a direction into whole degrees from 0 to 359 by integer arithmetic, measured from the
// positive y axis towards positive x. For (1, 0) the value a becomes 1608, and 1608 * 180 / 3216
// gives 90; for (-1, 0) the sign flips and -90 becomes 270.
int SpeakerAngle(float x, float y) {
    const int32_t bigX = int32_t(x * 256.0f), bigY = int32_t(y * 256.0f);
    // Components smaller than 1/256 truncate to zero. If both do, there is no direction, and the
    // divisors below would be zero.
    if (!bigX && !bigY)
        return 0;
    const int64_t px = int64_t(bigX) * 1024, py = int64_t(bigY) * 1024;
    const int64_t r = (px < 0 ? -px : px) + 1;
    int64_t a;
    // The ratio t runs from about -1024 to 1024 within each half plane, so the two branches join
    // at a quarter turn. The divisor is shifted down instead of the dividend up, which keeps the
    // scale in t.
    if (py >= 0) {
        const int64_t t = (py - r) / ((r + py) >> 10);
        a = 804 - ((t * 804) >> 10);
    } else {
        const int64_t t = (r + py) / ((r - py) >> 10);
        a = 2412 - ((t * 804) >> 10);
    }
    if (bigX < 0)
        a = -a;
    int64_t degrees = (a * 180) / 3216;
    if (degrees < 0)
        degrees += 360;
    if (degrees >= 360)
        degrees -= 360;
    return int(degrees);
}

Result SystemI::create(SystemI** out) {
    if (!out)
        return ResultInvalidParam;
    *out = nullptr;
    SystemI* system = PoolNew<SystemI>();
    if (!system)
        return ResultMemory;
    // The lock is held from the search for a free index until the new system is linked; otherwise
    // two threads could choose the same index.
    std::lock_guard<std::recursive_mutex> guard(ListLock());
    bool used[SYSTEM_MAX + 1] = {};
    LinkedListNode& head = Global().systemHead;
    for (LinkedListNode* node = head.next; node != &head; node = node->next)
        used[static_cast<SystemI*>(node->owner)->m_index] = true;
    // Takes the lowest free index: with 1 and 3 in use the new system gets 2. Zero means
    // unassigned, which both ends the loop and signals a full table below.
    for (int index = 1; index <= SYSTEM_MAX && !system->m_index; ++index)
        if (!used[index])
            system->m_index = index;
    if (!system->m_index) {
        PoolDelete(system);
        return ResultMemory;
    }
    system->m_listLink.addAfter(&head);
    *out = system;
    return ResultOk;
}

Result SystemI::validate(const SystemI* system) {
    if (!system)
        return ResultInvalidHandle;
    // The handle is compared with the listed owners and not dereferenced, so a pointer to a system
    // that has left the list can still be checked.
    std::lock_guard<std::recursive_mutex> guard(ListLock());
    LinkedListNode& head = Global().systemHead;
    for (LinkedListNode* node = head.next; node != &head; node = node->next)
        if (node->owner == system)
            return ResultOk;
    return ResultInvalidHandle;
}

Result SystemI::findByIndex(int index, SystemI** system) {
    std::lock_guard<std::recursive_mutex> guard(ListLock());
    LinkedListNode& head = Global().systemHead;
    for (LinkedListNode* node = head.next; node != &head; node = node->next)
        if (static_cast<SystemI*>(node->owner)->m_index == index) {
            // A null out pointer is accepted, which lets a caller ask just whether the index is in
            // use.
            if (system)
                *system = static_cast<SystemI*>(node->owner);
            return ResultOk;
        }
    return ResultInvalidParam;
}

Result SystemI::release() {
    // The test on result relies on ResultOk being zero. If closing fails, the system stays listed
    // and intact.
    if (m_initialised)
        if (const Result result = close(false))
            return result;
    // A full close has already dropped the output. One remains here when setOutput or a driver
    // query created it without a successful init. It goes before the factory whose description it
    // was created from.
    if (m_output) {
        m_output->release();
        m_output = nullptr;
    }
    if (m_pluginFactory)
        PoolDelete(m_pluginFactory);
    m_pluginFactory = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(ListLock());
        // Unlinking comes before the deletion, so a concurrent validate or findByIndex cannot walk
        // into freed memory. The guard's scope ends first because nothing of this object may be
        // touched after PoolDelete.
        m_listLink.removeNode();
    }
    PoolDelete(this);
    return ResultOk;
}

Result SystemI::registerPlugins() {
    m_pluginFactory = PoolNew<PluginFactory>();
    if (!m_pluginFactory)
        return ResultMemory;
    m_pluginFactory->setPluginPath(m_pluginPath);
    // The Windows outputs come first, then the ones without a device.
    OutputRegisterWin32(m_pluginFactory);
    const OutputDescription* outputs[] = {OutputWavWriterDescription(), OutputNoSoundDescription(),
                                          OutputNoSoundNrtDescription()};
    for (const OutputDescription* description : outputs)
        if (const Result result = m_pluginFactory->registerOutput(description, nullptr))
            return result;
    if (const Result result = m_pluginFactory->registerBuiltinCodecs(&m_wavCodecIndex))
        return result;
    // The user reader always comes last among the codecs.
    if (const Result result =
            m_pluginFactory->registerCodec(CodecUserDescription(), nullptr, nullptr))
        return result;
    if (const Result result = EffectRegisterBuiltins(m_pluginFactory))
        return result;
    // Set after the last registration succeeded, so setOutput does not treat a half-filled factory
    // as ready.
    m_pluginsRegistered = true;
    return ResultOk;
}

Result SystemI::setOutput(int type) {
    if (m_initialised)
        return ResultInitialized;
    if (m_output) {
        // An output that already has the wanted type is kept, which lets init reuse the one a
        // driver query created. A type of zero does not match and rebuilds the output.
        if (m_output->m_description.type == type && type)
            return ResultOk;
        m_output->release();
        m_output = nullptr;
    }
    if (!m_pluginsRegistered)
        if (const Result result = registerPlugins())
            return result;
    // The automatic choice is replaced by a concrete type before the search, and m_outputType
    // later stores that concrete type.
    if (type == OUTPUT_AUTODETECT)
        OutputDefaultType(&type);
    int count = 0;
    m_pluginFactory->getNumOutputs(&count);
    // The first description with the type wins, so the order of registration matters when two
    // share a type.
    for (int index = 0; index < count; ++index) {
        const OutputDescription* description = nullptr;
        m_pluginFactory->getOutput(index, &description);
        if (description->type != type)
            continue;
        if (const Result result = OutputCreate(this, description, &m_output))
            return result;
        m_outputIndex = index;
        m_outputType = type;
        return ResultOk;
    }
    return ResultPluginMissing;
}

Result SystemI::getOutputType(int* type) const {
    if (!type)
        return ResultInvalidParam;
    *type = m_outputType;
    return ResultOk;
}

Result SystemI::getDriverCount(int* count) {
    if (!count)
        return ResultInvalidParam;
    *count = 0;
    // Drivers can be listed before init; an output is then created on demand from the chosen type.
    if (!m_initialised && !m_output)
        if (const Result result = setOutput(m_outputType))
            return result;
    bool changed = false;
    OsCheckDeviceListChanged(&changed);
    // Dropping the enumerated mark before the driver callback runs tells the output that its
    // stored device list is out of date.
    if (changed && m_output)
        m_output->m_driversEnumerated = false;
    if (m_output && m_output->m_description.getDriverCount)
        return m_output->m_description.getDriverCount(&m_output->m_state, count);
    return ResultOk;
}

Result SystemI::getDriverInfo(int driver, char* name, int length) {
    int count = 0;
    if (const Result result = getDriverCount(&count))
        return result;
    // This check also guards the output pointer: without an output, or without a count callback,
    // count stays 0 and any driver number is refused before m_output is used.
    if (driver < 0 || driver >= count)
        return ResultInvalidParam;
    // The callback wants room for an identifier, but it is not passed on to the caller.
    uint8_t identifier[16] = {};
    if (m_output->m_description.getDriverInfo)
        return m_output->m_description.getDriverInfo(&m_output->m_state, driver, name, length,
                                                     identifier);
    if (m_output->m_description.getDriverName)
        return m_output->m_description.getDriverName(&m_output->m_state, driver, name, length);
    return ResultOk;
}

Result SystemI::getDriverCaps(int driver, uint32_t* caps, int* minRate, int* maxRate,
                              int* speakerMode) {
    if (m_initialised)
        return ResultInitialized;
    if (!m_output)
        if (const Result result = setOutput(m_outputType))
            return result;
    uint32_t c = 0;
    int low = 0, high = 0, mode = 2, twoD = 0, threeD = 0, total = 0;
    const OutputDescription& description = m_output->m_description;
    Result result = ResultOk;
    // The fullest operation first; a later one overwrites what an earlier one gave.
    if (description.getDriverHardwareCaps)
        result = description.getDriverHardwareCaps(&m_output->m_state, driver, &c, &low, &high,
                                                   &mode, &twoD, &threeD, &total);
    // The plain query is a fallback for outputs without the extended one. A failure of the
    // hardware query skips both.
    if (result == ResultOk && description.getDriverCapsEx)
        result = description.getDriverCapsEx(&m_output->m_state, driver, &c, &low, &high, &mode);
    else if (result == ResultOk && description.getDriverCaps)
        result = description.getDriverCaps(&m_output->m_state, driver, &c);
    // These voice counts are stored on the output, where getHardwareChannels reads them until
    // init. The results are written out even when a query failed, so the caller must look at the
    // return value first.
    m_output->m_hardware2D = twoD;
    m_output->m_hardware3D = threeD;
    m_output->m_hardwareTotal = total;
    if (caps)
        *caps = c;
    if (minRate)
        *minRate = low;
    if (maxRate)
        *maxRate = high;
    if (speakerMode)
        *speakerMode = mode;
    return result;
}

Result SystemI::getDriver(int* driver) const {
    if (!driver)
        return ResultInvalidParam;
    *driver = m_driver;
    return ResultOk;
}

Result SystemI::setSoftwareChannels(int count) {
    if (count < 0)
        return ResultInvalidParam;
    if (m_initialised)
        return ResultInitialized;
    m_softwareChannels = count;
    return ResultOk;
}

Result SystemI::setDspBufferSize(uint32_t length, int count) {
    if (m_initialised)
        return ResultInitialized;
    // At least two blocks are needed, and the product is formed in 64 bits so that it cannot wrap
    // before the comparison. The bound also keeps the ring length within a signed int.
    if (!length || count < 2 || uint64_t(length) * uint32_t(count) > 0x7FFFFFFF)
        return ResultInvalidParam;
    m_dspBlockLength = length;
    // Only the product is stored: 1024 samples in 4 blocks gives 4096, and initOutput divides by
    // the block length to get 4 back.
    m_dspRingLength = length * uint32_t(count);
    return ResultOk;
}

Result SystemI::getSoftwareFormat(int* rate, uint32_t* format, int* outputChannels,
                                  int* maxInputChannels, int* resampleMethod, int* bits) const {
    if (rate)
        *rate = m_outputRate;
    if (format)
        *format = m_outputFormat;
    if (outputChannels)
        *outputChannels = m_outputChannels;
    if (maxInputChannels)
        *maxInputChannels = m_maxInputChannels;
    if (resampleMethod)
        *resampleMethod = m_resampleMethod;
    if (bits) {
        // Starts at zero because the result of BitsPerSample is not checked.
        uint32_t b = 0;
        BitsPerSample(m_outputFormat, &b);
        *bits = int(b);
    }
    return ResultOk;
}

Result SystemI::initOutput(void* driverData) {
    // Opens the driver, preferring the extended callback. Rate and format are passed by address,
    // so the driver may replace the requested values, and later steps use what it settled on. An
    // output with neither callback counts as opened.
    const OutputDescription& description = m_output->m_description;
    const int blocks = int(m_dspRingLength / m_dspBlockLength);
    int mode = m_speakerMode;
    Result result = ResultOk;
    if (description.initEx)
        result = description.initEx(&m_output->m_state, m_driver, m_initFlags, &m_outputRate,
                                    m_outputChannels, &m_outputFormat, &mode, m_dspBlockLength,
                                    blocks, 0, 0, driverData);
    else if (description.init)
        result = description.init(&m_output->m_state, m_driver, m_initFlags, &m_outputRate,
                                  m_outputChannels, &m_outputFormat, m_dspBlockLength, blocks,
                                  driverData);
    if (result != ResultOk)
        return result;
    // The mode went in as a local copy, so a driver's change shows up as a difference. It is
    // applied through setSpeakerMode, with the initialised flag cleared first, and that call's
    // result becomes the result of init.
    if (mode != m_speakerMode) {
        m_initialised = false;
        result = setSpeakerMode(mode);
    }
    return result;
}

// Builds the mixing side from the end of the chain backwards: the software output, the network,
// the sound card unit and the target for channel groups. Each part is stored in a member as soon
// as it exists, so after an early return the close(true) in init can release it.
Result SystemI::initSoftware() {
    Output* software = nullptr;
    if (const Result result = OutputCreate(this, OutputSoftwareDescription(), &software))
        return result;
    m_softwareOutput = static_cast<OutputSoftware*>(software);
    if (const Result result = createDspNetwork())
        return result;
    DSPUnitDescription card = {};
    FmStrcpy(card.name, "SMX SoundCard Unit");
    card.version = 0x10100;
    card.channels = m_outputChannels;
    card.sampleFormat = int32_t(m_outputFormat);
    card.kind = DSPKIND_SOUNDCARD;
    if (const Result result = DspCreate(this, &card, &m_soundCard))
        return result;
    m_soundCard->setActive(true);
    DSPUnitDescription target = {};
    FmStrcpy(target.name, "SMX ChannelGroup Target Unit");
    target.version = 0x10100;
    if (const Result result = DspCreate(this, &target, &m_channelGroupTarget))
        return result;
    m_channelGroupTarget->setDefaults(float(m_outputRate), 1.0f, 0.0f, 128);
    m_channelGroupTarget->setActive(true);
    // From here, whatever feeds the target reaches the sound card. createChannelGroup connects its
    // group heads to this target.
    return m_soundCard->addInput(m_channelGroupTarget, nullptr);
}

// Brings the system up in dependency order. After a failure the remaining steps are skipped by the
// tests on result, and the partial close undoes what was built. The system counts as initialised
// only once everything has succeeded.
Result SystemI::init(int maxChannels, uint32_t flags, void* driverData) {
    if (maxChannels < 0 || maxChannels > SYSTEM_MAX_CHANNELS)
        return ResultInvalidParam;
    // A second init replaces the first: the system is counted once among the initialised.
    if (m_initialised)
        --Global().initialisedSystems;
    // On a first init this finds nothing to undo, since its steps test for null or empty lists.
    // The output object, the stream thread and the stream locks survive a partial close for reuse.
    close(true);
    m_initFlags = flags;
    OsThreadGetCurrentId(&m_initThread);
    Result result = setOutput(m_outputType);
    if (result == ResultOk)
        result = initOutput(driverData);
    // Recorded before the later steps, so that a failure in one of them still closes the driver
    // that was opened here.
    m_outputReady = result == ResultOk;
    if (result == ResultOk && !(flags & INIT_NO_SOFTWARE))
        result = initSoftware();
    // Must follow initSoftware: the group receives a head unit only if the software output and the
    // target unit exist.
    if (result == ResultOk)
        result = createChannelGroup("SMX master group", &m_masterChannelGroup);
    if (result == ResultOk) {
        m_masterChannelGroup->m_link.removeNode(); // the master group is not among the others
        result = createSoundGroup("SMX master group", &m_masterSoundGroup);
    }
    // The software voices are set up before the output starts asking for blocks.
    if (result == ResultOk && m_softwareOutput)
        result = m_softwareOutput->initChannels(m_softwareChannels);
    if (result == ResultOk && !(flags & INIT_NO_SOFTWARE)) {
        result = m_output->start();
        // Remembered so that a partial close stops the output only if it was started.
        m_outputStarted = result == ResultOk;
    }
    if (result == ResultOk)
        result = createChannels(maxChannels);
    if (result == ResultOk)
        result = OsCritCreate(&m_soundReleaseLock, false);
    if (result == ResultOk)
        result = OsCritCreate(&m_soundLoadingLock, false);
    // The stream locks exist without the stream thread too: the loader links streams from
    // its own thread whoever runs the pass.
    if (result == ResultOk && !m_streamListLock) {
        result = OsCritCreate(&m_streamListLock, false);
        if (result == ResultOk)
            result = OsCritCreate(&m_streamUpdateLock, false);
        if (result == ResultOk)
            result = OsCritCreate(&m_streamVoiceLock, false);
    }
    // The thread survives a partial close as well, so a second init must not start another one.
    if (result == ResultOk && !(flags & INIT_NO_STREAM_THREAD) && !m_streamThread.isRunning())
        result = m_streamThread.initThread("SMX stream thread", streamThreadPass, this, 2, nullptr,
                                           16384, false, 10);
    if (result == ResultOk) {
        m_reverb = &m_reverbObject;
        m_ambientReverb = &m_ambientReverbObject;
        m_reverbObject.init(this, false, 1);
        m_ambientReverbObject.init(this, false, 1);
        // Both reverbs begin with the off preset, so neither colours the sound until the caller
        // sets properties.
        const ReverbProperties off = ReverbOffPreset();
        result = setReverbProperties(&off, false);
        if (result == ResultOk)
            result = setReverbAmbientProperties(&off, false);
    }
    // Here a profiling failure fails init, while in update() the result of ProfileUpdate is
    // ignored.
    if (result == ResultOk && (flags & INIT_PROFILE)) {
        result = ProfileInit(m_profilePort);
        if (result == ResultOk)
            result = ProfileDspCreate();
        if (result == ResultOk)
            result = ProfileCpuCreate();
    }
    if (result != ResultOk) {
        close(true);
        return result;
    }
    m_speakerLevels.attach(this, maxChannels);
    m_initialised = true;
    // Counted last: the failure path above leaves before this point, so it has nothing to take
    // back.
    ++Global().initialisedSystems;
    return ResultOk;
}

// Takes the system apart in two strengths. A partial close clears what init builds but keeps the
// output object, the stream thread and the stream locks; it serves a repeated or failed init. A
// full close also ends these and, for the last initialised system, the shared threads. Pointers
// are nulled as their objects go, so running it again is harmless.
Result SystemI::closeSteps(bool partial) {
    if (!partial) {
        // Every channel stops, and the closing update settles them; the output mixes no
        // further block for it.
        for (int i = 0; i < m_channelCount; ++i)
            m_channels[i].stop();
        // This needs m_initialised to be still set, which is why close() clears the flag after
        // these steps and not before.
        if (m_initialised)
            updateInternal(false);
        // The thread has to end before the locks are freed, because streamPass enters them.
        if (m_streamThread.isRunning())
            m_streamThread.closeThread();
        for (OsCrit** lock : {&m_streamListLock, &m_streamUpdateLock, &m_streamVoiceLock}) {
            if (*lock)
                OsCritFree(*lock);
            *lock = nullptr;
        }
        if (m_initFlags & INIT_PROFILE) {
            ProfileDspRelease();
            ProfileCpuRelease();
            ProfileRelease();
        }
        // close() lowers the counter later, so 1 means this is the last one. The second condition
        // keeps a system that was not initialised from stopping threads another system is using.
        if (Global().initialisedSystems == 1 && m_initialised) {
            AsyncThread::shutdownAll();
            FileThreadShutdownAll();
        }
    }
    if (ChannelGroupI* master = m_masterChannelGroup) {
        m_masterChannelGroup = nullptr; // the master may go now
        master->release();
    }
    // The loop ends only because release unlinks the group; a group that stayed linked would be
    // released again without end.
    while (!m_channelGroups.isEmpty())
        static_cast<ChannelGroupI*>(m_channelGroups.next->owner)->release();
    {
        std::lock_guard<std::recursive_mutex> guard(ListLock());
        while (!m_idleSoundGroups.isEmpty())
            static_cast<SoundGroupI*>(m_idleSoundGroups.next->owner)->release();
    }
    // createSoundGroup put the master sound group into the same idle list, so it gets no release
    // of its own and just the pointer is cleared.
    m_masterSoundGroup = nullptr;
    // An output initialised by a failed init is closed too, so the next init does not leak it.
    if (partial && m_output && m_outputReady) {
        if (m_outputStarted)
            m_output->stop();
        if (m_output->m_description.close)
            m_output->m_description.close(&m_output->m_state);
    }
    m_outputReady = m_outputStarted = false;
    if (!partial && m_output) {
        // Without software mixing init did not start the output, so the sound card unit tells
        // whether there is anything to stop.
        if (m_soundCard)
            m_output->stop();
        m_3DReverbActive = false;
        // Reverbs go while the output and the mixing network still exist.
        while (!m_3DReverbs.isEmpty())
            static_cast<ReverbI*>(m_3DReverbs.next->owner)->release(true);
        m_ambientReverbObject.release(false);
        m_reverbObject.release(false);
        if (m_output->m_description.close)
            m_output->m_description.close(&m_output->m_state);
        m_output->release();
        m_output = nullptr;
    }
    if (m_channelGroupTarget)
        m_channelGroupTarget->release(true);
    if (m_soundCard)
        m_soundCard->release(true);
    m_channelGroupTarget = m_soundCard = nullptr;
    // The voices own units of their own: they go before the sweep over the rest.
    releaseChannels();
    if (m_softwareOutput)
        m_softwareOutput->release();
    m_softwareOutput = nullptr;
    // Releases from the tail of the list until it is empty, which again depends on release
    // unlinking the unit. The network is closed after its last unit has gone.
    while (!m_units.isEmpty())
        static_cast<DSPI*>(m_units.prev->owner)->release(true);
    closeDspNetwork();
    m_speakerLevels.release();
    for (OsCrit** lock : {&m_soundReleaseLock, &m_soundLoadingLock}) {
        if (*lock)
            OsCritFree(*lock);
        *lock = nullptr;
    }
    return ResultOk;
}

// Recording is stopped first, while the output is still there. Its result is ignored, since a
// system that is not initialised reports an error that does not matter here.
Result SystemI::close(bool partial) {
    stopRecording();
    const Result result = closeSteps(partial);
    if (result != ResultOk)
        return result;
    // A partial close leaves the counter alone: init has already lowered it for a repeated call,
    // and a failed init has not raised it.
    if (!partial && m_initialised)
        --Global().initialisedSystems;
    m_initialised = false;
    return ResultOk;
}

Result SystemI::update() {
    return updateInternal(true);
}

// Runs one update: reverbs, channels, sound group fades, the clock and the output, where a failure
// skips the later ones. The change flags and the usage stamp are dealt with even then. closeSteps
// passes false to settle stopped channels without driving the output.
Result SystemI::updateInternal(bool withOutput) {
    if (!m_initialised)
        return ResultUninitialized;
    m_updateUsage.stampIn();
    uint32_t now = 0;
    OsTimeGetMilliseconds(&now);
    // The first update counts as zero elapsed time. If the millisecond counter wrapped, the time
    // since the wrap is used: last 4294967290 and now 10 gives 10.
    m_lastElapsed = !m_lastUpdate ? 0 : (now >= m_lastUpdate ? now - m_lastUpdate : now);
    // Zero is reserved for "no update yet", so a clock reading of 0 is stored as 1.
    m_lastUpdate = now ? now : 1;
    Result result = update3DReverbs();
    if (result == ResultOk)
        result = updateChannels(m_lastElapsed);
    if (result == ResultOk)
        result = updateSoundGroupFades(m_lastElapsed);
    // Without a software mixer the clock advances by elapsed time: at a rate of 48000, 20 ms adds
    // 960. The product is formed in 64 bits so that a long gap cannot overflow it.
    if (result == ResultOk && !m_softwareOutput)
        m_dspClock.fetch_add(uint64_t(m_outputRate) * m_lastElapsed / 1000,
                             std::memory_order_relaxed);
    if (result == ResultOk && withOutput && m_output && m_output->m_description.update)
        result = m_output->m_description.update(&m_output->m_state);
    // Cleared after the steps above, and also when one of them failed, so a movement is flagged
    // for one update and not repeated in the next.
    for (Listener& listener : m_listeners)
        listener.moved = listener.turned = false;
    m_geometry.m_changed = false;
    AsyncThread::releaseDone();
    // Comes before the early return, so a failed update still completes its measurement. The
    // stream pass below lies outside it and has a counter of its own, which keeps the total in
    // getCpuUsage from counting that work twice.
    m_updateUsage.stampOut(95);
    if (result != ResultOk)
        return result;
    if (m_initFlags & INIT_PROFILE)
        ProfileUpdate(this, m_lastElapsed); // a viewer's trouble never fails the update
    // Without the stream thread, streams are refilled only as often as the caller updates.
    if (m_initFlags & INIT_NO_STREAM_THREAD)
        streamPass();
    if ((m_initFlags & INIT_UPDATE_DRIVEN_MIXER) && m_output && m_output->m_description.polling)
        static_cast<OutputThreaded*>(m_output)->wake();
    // A device that refuses every pass (removed, or its driver gone) would leave the caller
    // silent with nothing reported.
    if (m_output && m_output->m_failedPasses.load() >= OUTPUT_DEAD_PASSES)
        return ResultOutputDriverCall;
    return ResultOk;
}

void SystemI::streamThreadPass(void* self) {
    static_cast<SystemI*>(self)->streamPass();
}

// Refills each stream once, then marks the sounds whose stop request this pass has seen. It runs
// on the stream thread or inside update(), depending on the init flags.
void SystemI::streamPass() {
    m_streamUsage.stampIn();
    // The list lock is held only between elements: a stream may stop while another decodes.
    if (m_streamListLock)
        OsCritEnter(m_streamListLock);
    for (LinkedListNode* node = m_streams.next; node != &m_streams; node = m_streamPassNext) {
        StreamChannel* channel = static_cast<StreamChannel*>(node->owner);
        // The successor is kept in a member because the list lock is dropped during decoding. Code
        // that unlinks that node in the gap must move the member on, or the loop would follow a
        // removed node.
        m_streamPassNext = node->next;
        if (m_streamListLock)
            OsCritLeave(m_streamListLock);
        {
            // Taken after the list lock was left, so the two are not nested here. The finished
            // test comes under this lock because the stream may have ended in between.
            CritGuard update(m_streamUpdateLock);
            if (!channel->finished())
                channel->updateStream();
        }
        if (m_streamListLock)
            OsCritEnter(m_streamListLock);
    }
    // Outside a pass there is no successor for anyone to adjust.
    m_streamPassNext = nullptr;
    for (LinkedListNode* node = m_streamSounds.next; node != &m_streamSounds; node = node->next) {
        StreamSound* sound = static_cast<StreamSound*>(node->owner);
        if (!sound->m_instance || !sound->m_instance->m_stopRequest)
            continue;
        // Set after the loop over the channels, so the mark tells a waiting owner that a full pass
        // has gone by with the request in place. The atomic OR leaves the other marks as they are,
        // and the parent is told too.
        sound->m_marks.fetch_or(MARK_STOP_SEEN);
        if (sound->m_parent)
            sound->m_parent->m_marks.fetch_or(MARK_STOP_SEEN);
    }
    if (m_streamListLock)
        OsCritLeave(m_streamListLock);
    m_streamUsage.stampOut(95);
}

Result SystemI::getHardwareChannels(int* twoD, int* threeD, int* total) const {
    // After init the output's voice pools count; before it what the last caps query stored.
    int a = m_output ? m_output->m_hardware2D : m_hardwareCaps2D;
    int b = m_output ? m_output->m_hardware3D : m_hardwareCaps3D;
    int sum = m_output ? m_output->m_hardwareTotal : a + b;
    if (m_initialised) {
        a = hardwareVoices(false);
        b = hardwareVoices(true);
        // One pool serving both kinds holds each voice once, not twice.
        sum = m_output && m_output->sharedHardwarePool() ? a : a + b;
    }
    if (twoD)
        *twoD = a;
    if (threeD)
        *threeD = b;
    if (total)
        *total = sum;
    return ResultOk;
}

Result SystemI::setHardwareChannels(int min2D, int max2D, int min3D, int max3D) {
    if (m_initialised)
        return ResultInitialized;
    // Keeps 0 <= min <= max for both kinds, which boundHardwareVoices depends on.
    if (min2D < 0 || min3D < 0 || max2D < min2D || max3D < min3D)
        return ResultInvalidParam;
    m_minHardware2D = min2D;
    m_maxHardware2D = max2D;
    m_minHardware3D = min3D;
    m_maxHardware3D = max3D;
    return ResultOk;
}

int SystemI::boundHardwareVoices(int count, bool threeD) const {
    const int low = threeD ? m_minHardware3D : m_minHardware2D;
    const int high = threeD ? m_maxHardware3D : m_maxHardware2D;
    // Too few voices count as none at all. With limits 16 and 32, a count of 10 gives 0, 20 stays
    // 20 and 64 becomes 32.
    if (count < low)
        return 0;
    return count > high ? high : count;
}

int SystemI::hardwareVoiceLimit() const {
    // The larger of the two maxima, not their sum.
    return m_maxHardware2D > m_maxHardware3D ? m_maxHardware2D : m_maxHardware3D;
}

int SystemI::hardwareVoices(bool threeD) const {
    // Without an output there are no hardware voices.
    return m_output ? m_output->hardwareVoices(threeD) : 0;
}

Result SystemI::getCpuUsage(float* mixer, float* stream, float* update, float* total) const {
    float m = 0, s = 0, u = 0;
    m_mixerUsage.getUsage(&m);
    m_streamUsage.getUsage(&s);
    m_updateUsage.getUsage(&u);
    if (mixer)
        *mixer = m;
    if (stream)
        *stream = s;
    if (update)
        *update = u;
    if (total)
        *total = m + s + u;
    return ResultOk;
}

Result SystemI::createDspFromDescription(const DSPUnitDescription* description, DSPI** unit) {
    // With this flag init builds no mixing network, so a unit would have nothing to attach to.
    if (m_initFlags & INIT_NO_SOFTWARE)
        return ResultNeedsSoftware;
    return DspCreate(this, description, unit);
}

Result SystemI::createDspByType(int type, DSPI** unit) {
    if (!unit)
        return ResultInvalidParam;
    *unit = nullptr;
    if (!m_pluginFactory)
        return ResultUninitialized;
    // Type 1 has no registered description and is made from an empty one carrying just a name and
    // version.
    if (type == 1) {
        DSPUnitDescription mixer = {};
        FmStrcpy(mixer.name, "SMX Mixer unit");
        mixer.version = 0x10100;
        return createDspFromDescription(&mixer, unit);
    }
    int count = 0;
    m_pluginFactory->getNumDSPs(&count);
    // Registered units are searched first, so one of them takes precedence over a built-in effect
    // with the same type.
    for (int i = 0; i < count; ++i) {
        const DSPUnitDescription* description = nullptr;
        m_pluginFactory->getDSP(i, &description);
        if (description->typeId == type)
            return createDspFromDescription(description, unit);
    }
    if (const DSPUnitDescription* builtIn = EffectDescriptionByType(type))
        return createDspFromDescription(builtIn, unit);
    return ResultPluginMissing;
}

Result SystemI::createChannelGroup(const char* name, ChannelGroupI** group) {
    if (!group)
        return ResultInvalidParam;
    *group = nullptr;
    ChannelGroupI* made = PoolNew<ChannelGroupI>();
    if (!made)
        return ResultMemory;
    made->m_system = this;
    // Linked and given its system before anything can fail, so the release on the error paths
    // below works on a complete group.
    made->m_link.addBefore(&m_channelGroups);
    if (name && !(made->m_name = CopyName(name))) {
        made->release();
        return ResultMemory;
    }
    // Without software mixing the group exists without a head unit.
    if (m_softwareOutput && m_channelGroupTarget) {
        DSPUnitDescription description = {};
        FmStrcpy(description.name, "ChannelGroup");
        if (name) {
            FmStrcat(description.name, ":");
            // The prefix "ChannelGroup:" takes 13 characters, so the cut at 18 limits the result
            // to 31 plus the terminator. Longer names are shortened here, while m_name keeps the
            // full text.
            FmStrncat(description.name, name, 18);
        }
        description.version = 0x10100;
        Result result = DspCreate(this, &description, &made->m_head);
        if (result == ResultOk) {
            made->m_target = made->m_head;
            made->m_head->setDefaults(float(m_outputRate), 1.0f, 0.0f, 128);
            made->m_head->setActive(true);
            // Connects the group to the chain that initSoftware built, so its sound reaches the
            // sound card unit.
            result = m_channelGroupTarget->addInput(made->m_head, nullptr);
        }
        if (result != ResultOk) {
            made->release();
            return result;
        }
    }
    // A group named exactly "music" is the output's music group.
    if (name && !FmStrcmp(name, "music") && m_output)
        m_output->m_musicGroup = made;
    *group = made;
    return ResultOk;
}

Result SystemI::createSoundGroup(const char* name, SoundGroupI** group) {
    if (!group)
        return ResultInvalidParam;
    *group = nullptr;
    SoundGroupI* made = PoolNew<SoundGroupI>();
    if (!made)
        return ResultMemory;
    made->m_system = this;
    if (name && !(made->m_name = CopyName(name))) {
        made->release();
        return ResultMemory;
    }
    // The lock is needed just for linking; until then no other thread can reach the group.
    std::lock_guard<std::recursive_mutex> guard(ListLock());
    made->m_link.addBefore(&m_idleSoundGroups);
    *group = made;
    return ResultOk;
}

Result SystemI::getMasterChannelGroup(ChannelGroupI** group) const {
    if (!group)
        return ResultInvalidParam;
    *group = m_masterChannelGroup;
    // The pointer is written in both cases, so before init the caller gets null along with the
    // error.
    return m_masterChannelGroup ? ResultOk : ResultUninitialized;
}

Result SystemI::getDspHead(DSPI** unit) const {
    if (!unit)
        return ResultInvalidParam;
    *unit = m_soundCard;
    return m_soundCard ? ResultOk : ResultNoDsp;
}

Result SystemI::lockDsp() {
    // The lock may be missing, in which case nothing is held. A caller must pair unlockDsp with a
    // successful lockDsp only.
    return m_mixerLock ? OsCritEnter(m_mixerLock) : ResultUninitialized;
}

Result SystemI::unlockDsp() {
    return m_mixerLock ? OsCritLeave(m_mixerLock) : ResultUninitialized;
}

Result SystemI::stopRecording() {
    if (!m_initialised)
        return ResultUninitialized;
    if (!m_output)
        return ResultOk;
    // Holds the mixer lock so that recording does not end in the middle of work done under that
    // lock.
    CritGuard mixer(m_mixerLock);
    return m_output->recordEnd();
}

// Provides no unit for any index: the out pointer is cleared and a format error returned.
Result SystemI::getDspCodec(uint32_t, DSPI** unit) {
    if (unit)
        *unit = nullptr;
    return ResultFormat;
}

} // namespace Smx
