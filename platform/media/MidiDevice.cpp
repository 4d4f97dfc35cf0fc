// The media device of a MIDI item: its song read off the UI thread (and the SoundFont's presets it
// needs), then played, paused and closed on the engine kept for the run.
#include "platform/media/MidiDevice.h"

#include "platform/HostPath.h"
#include "platform/MediaErrors.h"

#include <QFile>
#include <atomic>
#include <memory>

namespace zypo {

MidiDevice::MidiDevice(MidiEngine* engine) : engine_(engine) {}

MidiDevice::~MidiDevice() {
    close();
}

int MidiDevice::open(const QString& hostPath) {
    // The song is read off the UI thread: a share that stops answering leaves the window going,
    // and Stop or another entry give the open up.
    struct Read {
        HostFacts facts;
        bool opened = false;
        // Damaged until the reader says otherwise: a read that threw (no memory) plays nothing.
        SmfError parsed = SmfError::Damaged;
        SmfSong song;
        int synthError = 0;
        std::shared_ptr<MidiEngine::PresetHold> presets;
        std::atomic<bool> abandoned{false};
    };
    auto read = std::make_shared<Read>();
    const auto answer = openWait_.ask(
        [read, hostPath] {
            read->facts = hostFacts(hostPath);
            QFile f;
            if (!read->facts.file || !openHostFile(hostPath, f))
                return;
            read->opened = true;
            // No song is larger than this; a file that is is not read at all: its bytes would be
            // held beside its events. What is read is no more than the size found here.
            if (f.size() > MaxSmfBytes) {
                read->parsed = SmfError::TooLarge;
                return;
            }
            read->parsed = parseSmf(f.read(f.size()), read->song);
        },
        DiskAnswerLimitMs);
    if (answer != DiskWait::Answered)
        return mcierr::FileRead;
    if (!read->facts.exists)
        return mcierr::FileNotFound;
    if (!read->facts.file)
        return mcierr::InvalidFile; // a FIFO or a device node: never waited on
    if (!read->opened)
        return mcierr::FileRead;
    switch (read->parsed) {
    case SmfError::None:
        break;
    case SmfError::Unsupported:
        return mcierr::SeqDivIncompatible;
    default:
        return mcierr::InvalidFile;
    }
    // The SoundFont's table and the song's samples, read from the SoundFont's own disk. The
    // user's clicks wait meanwhile (a Play pressed at once then finds the item open).
    MidiEngine* engine = engine_; // kept for the run
    const auto loaded = openWait_.askWithoutInput(
        [read, engine] {
            if (read->abandoned)
                return;
            read->synthError = engine->ensureSynth();
            if (read->synthError == 0 && !read->abandoned)
                read->presets = engine->holdPresets(read->song);
        },
        DiskAnswerLimitMs);
    if (loaded != DiskWait::Answered) {
        read->abandoned = true; // an answer that comes late holds nothing
        return mcierr::DeviceNotReady;
    }
    if (read->synthError != 0)
        return read->synthError;
    song_ = std::move(read->song);
    presets_ = std::move(read->presets);
    open_ = true;
    return 0;
}

int MidiDevice::play() {
    if (!open_)
        return mcierr::InvalidDeviceName;
    return engine_->start(this, &song_, carriesOn_);
}

int MidiDevice::pause() {
    engine_->pause(this);
    return 0;
}

void MidiDevice::close() {
    if (!open_)
        return;
    open_ = false;
    engine_->stop(this);
    presets_.reset();
}

bool MidiDevice::isPlaying() const {
    return engine_->isPlaying(this);
}

qint64 MidiDevice::position() const {
    return std::min<qint64>(engine_->positionUs(this) / 1000, length());
}

void MidiDevice::songEnded() {
    if (open_)
        Q_EMIT finished();
}

} // namespace zypo
