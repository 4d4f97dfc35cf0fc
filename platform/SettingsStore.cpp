#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace zypo {

struct IniSettingsStore::Impl {
    explicit Impl(const QString& path) : settings(open(path)) {}
    static std::unique_ptr<QSettings> open(const QString& path) {
        auto s = std::make_unique<QSettings>(path, QSettings::IniFormat);
        // A save that fails part way must leave the previous file whole.
        s->setAtomicSyncRequired(true);
        return s;
    }
    std::unique_ptr<QSettings> settings;
    bool failed = false; // the last save failed: settings holds that error for good
};

IniSettingsStore::IniSettingsStore(const QString& filePath) : d(std::make_unique<Impl>(filePath)) {}
IniSettingsStore::~IniSettingsStore() = default;

static QString keyPath(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}

QString IniSettingsStore::read(const QString& section, const QString& key, const QString& defaultValue) {
    const QVariant v = d->settings->value(keyPath(section, key));
    if (!v.isValid())
        return defaultValue;
    // A value written by hand as a list ("a, b") comes back as a string list; take it as text.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

void IniSettingsStore::write(const QString& section, const QString& key, const QString& value) {
    d->settings->setValue(keyPath(section, key), value);
}

bool IniSettingsStore::flush() {
    QDir().mkpath(QFileInfo(d->settings->fileName()).absolutePath());
    if (d->failed) {
        // QSettings keeps its first error for good (also one met while merely reading, such as
        // a lock file that a full disk refused): the values go on in a fresh one, made now that
        // the disk may answer again, so that this save is tried afresh.
        auto fresh = Impl::open(d->settings->fileName());
        for (const QString& key : d->settings->allKeys())
            fresh->setValue(key, d->settings->value(key));
        d->settings = std::move(fresh);
    }
    d->settings->sync();
    d->failed = d->settings->status() != QSettings::NoError;
    return !d->failed;
}

QString IniSettingsStore::filePath() const {
    return d->settings->fileName();
}

QString IniSettingsStore::defaultFilePath(const QString& application) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QLatin1Char('/') + application + QLatin1Char('/') + application + QStringLiteral(".ini");
}

} // namespace zypo
