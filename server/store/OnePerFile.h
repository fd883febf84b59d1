#pragma once

#include <QFileInfo>
#include <QString>

#include <map>
#include <memory>
#include <mutex>

// The one T of the process for the database file at path, made by make() when no holder has
// it any more. Two spellings of one file share it (its canonical path is the key).
template <typename T, typename Make>
std::shared_ptr<T> onePerFile(const QString &path, Make make)
{
    static std::mutex guard;
    static std::map<QString, std::weak_ptr<T>> held;
    const QFileInfo info(path);
    const QString key = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    std::lock_guard lock(guard);
    std::shared_ptr<T> one = held[key].lock();
    if (!one) {
        std::erase_if(held, [](const auto &entry) { return entry.second.expired(); });
        one = make();
        held[key] = one;
    }
    return one;
}
