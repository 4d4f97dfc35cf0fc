// The MIDI engine's SoundFont: its preset table read when the first song opens (and afresh when
// the file was written over in place), the samples of the presets a song may select loaded and
// pinned while the song holds them, and all of it let go a while after the last song closed.
#include "platform/media/MidiDevice.h"

#include "platform/MediaErrors.h"
#include "platform/media/SongPrograms.h"
#include "platform/media/SoundFontFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <fluidsynth.h>
#include <malloc.h>

namespace zypo {

int MidiEngine::ensureSoundFont() {
    if (fontId_ >= 0 && !soundfont::changedSinceLoad(output_.soundFont))
        return 0;
    if (fontId_ >= 0) {
        // Written over in place while we ran: the presets read at load no longer describe the
        // file. It is loaded afresh (the samples in use play on until their notes end).
        dropSoundFont();
    }
    // A SoundFont that failed is tried again once its file has changed (installed, or written
    // whole at last); until then each song reports it at once.
    const QFileInfo file(output_.soundFont);
    const QString stamp =
        file.exists() ? QStringLiteral("%1 %2").arg(file.size()).arg(file.lastModified().toMSecsSinceEpoch())
                      : QString();
    if (fontError_ >= 0 && stamp == failedStamp_)
        return fontError_;
    fontError_ = mcierr::SeqNoMidiPresent;
    failedStamp_ = stamp;
    if (output_.soundFont.isEmpty() || !file.isReadable())
        return fontError_;
    const int id = fluid_synth_sfload(synth_, output_.soundFont.toLocal8Bit().constData(), 1);
    if (id == FLUID_FAILED) {
        soundfont::release(output_.soundFont);
        return fontError_;
    }
    fontId_ = id;
    if (fluid_sfont_t* font = fluid_synth_get_sfont_by_id(synth_, id)) {
        fluid_sfont_iteration_start(font);
        while (fluid_preset_t* preset = fluid_sfont_iteration_next(font))
            fontPresets_.emplace_back(fluid_preset_get_banknum(preset), fluid_preset_get_num(preset));
    }
    // Reading the table leaves as much again in freed blocks between the ones it keeps.
    malloc_trim(0);
    return fontError_ = 0;
}

class MidiEngine::PresetHold {
public:
    PresetHold(MidiEngine* engine, int font) : engine_(engine), font_(font) {}
    ~PresetHold() { engine_->unpin(presets_, font_); }
    std::vector<std::pair<int, int>> presets_;

private:
    MidiEngine* engine_;
    int font_;
};

std::shared_ptr<MidiEngine::PresetHold> MidiEngine::holdPresets(const SmfSong& song) {
    if (alsa_ || !synth_)
        return nullptr;
    int font = -1;
    std::vector<std::pair<int, int>> wanted;
    {
        const std::lock_guard lock(loadMutex_);
        if (ensureSoundFont() != 0)
            return nullptr;
        ++songsHeld_; // the SoundFont stays while the hold lives
        font = fontId_;
        const SongPrograms programs = programsOf(song);
        for (const auto& preset : fontPresets_)
            if (programs.wants(preset.first, preset.second))
                wanted.push_back(preset);
    }
    auto hold = std::make_shared<PresetHold>(this, font);
    for (const auto& [bank, program] : wanted) {
        // One preset at a time: each load holds the synthesiser (and its rendering) only for
        // that preset's samples.
        const std::lock_guard lock(pinMutex_);
        if (pins_[{font, bank, program}]++ == 0)
            fluid_synth_pin_preset(synth_, font, bank, program);
        hold->presets_.emplace_back(bank, program);
    }
    return hold;
}

void MidiEngine::unpin(const std::vector<std::pair<int, int>>& presets, int font) {
    {
        const std::lock_guard lock(pinMutex_);
        for (const auto& [bank, program] : presets) {
            const auto it = pins_.find({font, bank, program});
            if (it == pins_.end() || --it->second > 0)
                continue;
            pins_.erase(it);
            // Its samples go once no channel has the preset selected either.
            fluid_synth_unpin_preset(synth_, font, bank, program);
        }
    }
    const std::lock_guard lock(loadMutex_);
    if (--songsHeld_ > 0)
        return;
    // No song is open: the SoundFont's table and the samples still selected go a little later
    // (a run of WAV and AVI items does not carry them; songs that follow each other keep them).
    // Asked from any thread, timed on the engine's own.
    QMetaObject::invokeMethod(&unloadTimer_, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void MidiEngine::dropSoundFont() {
    fluid_synth_sfunload(synth_, fontId_, 1);
    fontId_ = -1;
    fontError_ = -1;
    fontPresets_.clear();
    soundfont::release(output_.soundFont); // the next load reads the file as it is then
}

void MidiEngine::unloadUnused() {
    std::future<void> previous; // let go of outside the lock: it may still wait for it
    const std::lock_guard lock(loadMutex_);
    if (songsHeld_ > 0 || fontId_ < 0)
        return;
    previous = std::move(unloading_);
    // Freeing tens of megabytes takes a moment: off the UI thread.
    unloading_ = std::async(std::launch::async, [this] {
        const std::lock_guard unloadLock(loadMutex_);
        if (songsHeld_ > 0 || fontId_ < 0)
            return;
        fluid_synth_all_sounds_off(synth_, -1); // a tail that still rings would hold its samples
        dropSoundFont();
        // Tens of megabytes in small blocks: given back to the system, not kept for later.
        malloc_trim(0);
    });
}

} // namespace zypo
