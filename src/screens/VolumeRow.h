#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QSlider;

namespace zenspan {

class AppState;
class AppVolumeService;
class Workspace;

// The volume an application plays at while its workspace is active: an icon (muted at 0), the
// percentage and a slider. Every position the slider passes is stored and saved at once; the
// far right (full volume) removes the entry. While the workspace is the active one the whole
// set of volumes goes to the volume service at once.
//
// While no sound server answers, a note beside the slider says that the volume has no effect.
//
// Object names: "volumeRow", "volumeIcon" (property "symbol"), "volumePercent", "volumeSlider"
// (0…1000), "volumeNoServer".
class VolumeRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int steps = 1000;

    VolumeRow(Workspace* workspace, const QString& bundleID, std::function<void()> save, AppState& appState,
              AppVolumeService* volumes, QWidget* parent = nullptr);

    // The stored volume, 1 without an entry.
    double volume() const;
    QSlider* slider() const { return m_slider; }
    void refresh();
    // Stores `value`, saves, and applies the workspace's volumes when it is active.
    void setVolume(double value);

    static QString percentText(double volume);

private:
    QPointer<Workspace> m_workspace;
    QString m_bundleID;
    std::function<void()> m_save;
    AppState& m_appState;
    AppVolumeService* m_volumes;
    QLabel* m_icon = nullptr;
    QLabel* m_percent = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_noServer = nullptr;
};

} // namespace zenspan
