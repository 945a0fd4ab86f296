#include "RdpCodecChoice.h"

#include <array>

namespace RdpCodecChoices {

namespace {

struct Entry
{
    RdpCodecChoice choice;
    const char *name;
    bool pipeline;
    bool h264;
    bool avc444;
    bool progressive;
};

constexpr std::array<Entry, 5> kEntries = {{
        {RdpCodecChoice::Automatic, "automatic", true, true, true, true},
        {RdpCodecChoice::Avc444, "avc444", true, true, true, true},
        // Progressive stays offered beside H.264, for surfaces the server will not encode so.
        {RdpCodecChoice::Avc420, "avc420", true, true, false, true},
        {RdpCodecChoice::ProgressiveOnly, "progressive", true, false, false, true},
        {RdpCodecChoice::None, "none", false, false, false, false},
}};

const Entry &entryOf(RdpCodecChoice choice)
{
    for (const Entry &entry : kEntries) {
        if (entry.choice == choice)
            return entry;
    }
    return kEntries.front();
}

} // namespace

RdpCodecChoice fromName(const QString &name)
{
    const QString wanted = name.trimmed();
    for (const Entry &entry : kEntries) {
        if (wanted.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.choice;
    }
    return RdpCodecChoice::Automatic;
}

QString name(RdpCodecChoice choice)
{
    return QLatin1String(entryOf(choice).name);
}

bool apply(rdpSettings *settings, RdpCodecChoice choice)
{
    const Entry &entry = entryOf(choice);
    return settings
            && freerdp_settings_set_bool(settings, FreeRDP_SupportGraphicsPipeline, entry.pipeline)
            && freerdp_settings_set_bool(settings, FreeRDP_GfxH264, entry.h264)
            && freerdp_settings_set_bool(settings, FreeRDP_GfxAVC444, entry.avc444)
            && freerdp_settings_set_bool(settings, FreeRDP_GfxAVC444v2, entry.avc444)
            && freerdp_settings_set_bool(settings, FreeRDP_GfxProgressive, entry.progressive);
}

} // namespace RdpCodecChoices
