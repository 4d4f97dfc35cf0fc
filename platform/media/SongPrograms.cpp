/*
 * Finds which melodic programs and drum kits a song selects by replaying its control changes,
 * program changes and SysEx through MidiModules, with ProgramFollower standing in for the
 * synthesiser. The follower remembers each channel's latest program, so a channel that module
 * messages turn into a drum channel afterwards records that program as a kit.
 */
#include "platform/media/SongPrograms.h"

#include "platform/media/MidiModules.h"

#include <array>

namespace zypo {

bool SongPrograms::wants(int bank, int program) const {
    return bank == MidiModules::DrumBank ? kits.count(program) != 0 : melodic.count(program) != 0;
}

namespace {
/// Follows a song's module messages without a synthesiser: a channel made a drum channel keeps
/// its program, which then selects a kit.
class ProgramFollower : public ModuleControl {
public:
    explicit ProgramFollower(SongPrograms& programs) : programs_(programs) {}
    void resetAll() override { program.fill(0); }
    void restoreChannels() override { program.fill(0); }
    // Inserts the program the channel last received; after a reset it is 0. The channel is masked
    // to 0..31 for the array index.
    void setDrum(int channel, bool drum) override {
        if (drum)
            programs_.kits.insert(program[static_cast<size_t>(channel & 31)]);
    }
    void selectBank(int, int) override {}
    void setMasterVolume(double) override {}
    std::array<int, MidiModules::Channels> program{};

private:
    SongPrograms& programs_;
};
} // namespace

SongPrograms programsOf(const SmfSong& song) {
    SongPrograms programs;
    ProgramFollower follower(programs);
    MidiModules modules;
    for (const MidiEvent& e : song.events) {
        const int ch = channelOf(e);
        switch (e.status & 0xf0) {
        case 0xB0:
            modules.controlChange(ch, e.data1, e.data2, follower);
            break;
        case 0xC0: {
            // The mapped number is kept per channel for setDrum, and both the file's number and
            // the mapped one are recorded as wanted.
            const int mapped = modules.programChange(ch, e.data1, follower);
            follower.program[static_cast<size_t>(ch)] = mapped;
            programs.melodic.insert({e.data1, mapped});
            if (modules.isDrum(ch))
                programs.kits.insert({e.data1, mapped});
            break;
        }
        case 0xF0: {
            // sysexBody drops the closing F7; an empty body is not passed on.
            const QByteArray body = song.sysexBody(e);
            if (!body.isEmpty())
                modules.sysex(body, follower);
            break;
        }
        default:
            break;
        }
    }
    return programs;
}

} // namespace zypo
