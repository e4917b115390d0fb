// The project provider's capture over the editors' own files: a JetBrains IDE whose recent
// projects list holds 50 projects and a VS Code whose workspace storage holds 50 folders, each
// read afresh per capture as the provider does, with 5 windows per editor matched by title.
//
//   BM_ProjectCaptureJetBrainsAndVSCode  one capture of each editor
//
// Goal: under 20 ms. Run with --benchmark_repetitions=5 and read the medians.
#include "common/BenchMain.h"
#include "services/LaunchService.h"
#include "services/ProjectStateProvider.h"
#include "support/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace zenspan;

namespace {

// Stands in for the launch service so that a capture never depends on which applications run or
// are installed here: it reports none, and the calls that would act on one do nothing. The
// coroutine methods finish without waiting on anything.
class NoLaunch final : public LaunchService {
public:
    QList<RunningApp> runningApps() override { return {}; }
    bool isInstalled(const QString&) override { return false; }
    QCoro::Task<RunningApp> launch(QString id) override { co_return RunningApp{0, id, id, false}; }
    void activate(qint32) override {}
    QCoro::Task<> open(QList<QUrl>, QString) override { co_return; }
    void unhide(qint32) override {}
    void hide(qint32) override {}
    QCoro::Task<> openApp(QString) override { co_return; }
};

// Makes the parent directories first, since QFile creates a file but not the folders above it.
void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

// The temporary directories are declared before the provider, so they are destroyed after it and
// their files last as long as it may read them.
struct World {
    QTemporaryDir config, home;
    std::unique_ptr<ProjectStateProvider> provider;
    QList<LiveWindow> jetBrainsWindows, vsCodeWindows;

    World() {
        QByteArray xml = "<application><component name=\"RecentProjectsManager\"><option name=\"additionalInfo\"><map>\n";
        for (int i = 0; i < 50; ++i) {
            // The first arg() fills both %1 places, so key and frameTitle name the same project.
            // For i = 7 the entry is project7, opened is true and the timestamps are 1700000000007
            // and 1700000000507. Multiples of 7 give 8 opened entries out of 50.
            xml += QStringLiteral("<entry key=\"$USER_HOME$/dev/project%1\"><value><RecentProjectMetaInfo "
                                  "frameTitle=\"project%1 – main.py\" opened=\"%2\"><option name=\"activationTimestamp\" "
                                  "value=\"%3\"/><option name=\"projectOpenTimestamp\" value=\"%4\"/>"
                                  "</RecentProjectMetaInfo></value></entry>\n")
                       .arg(i)
                       .arg(i % 7 == 0 ? "true" : "false")
                       .arg(1700000000000LL + i)
                       .arg(1700000000500LL + i)
                       .toUtf8();
        }
        xml += "</map></option></component></application>\n";
        write(config.path() + "/JetBrains/PyCharm2024.1/options/recentProjects.xml", xml);
        // Each folder gets a directory name of 32 hexadecimal digits, padded with zeros: i = 49
        // becomes thirty zeros and then 31.
        for (int i = 0; i < 50; ++i)
            write(config.path() + QStringLiteral("/Code/User/workspaceStorage/%1/workspace.json").arg(i, 32, 16, QChar(u'0')),
                  QStringLiteral("{\"folder\":\"file:///home/u/code/app%1\"}").arg(i).toUtf8());
        // The numbers are 0, 9, 18, 27 and 36, spread over the lists and all below 50, so each
        // title has a recorded project or folder to match.
        for (int i = 0; i < 5; ++i) {
            LiveWindow jb;
            jb.title = QStringLiteral("project%1 – src/file%1.py").arg(i * 9);
            jetBrainsWindows.append(jb);
            LiveWindow vs;
            vs.title = QStringLiteral("index.ts — app%1 — Visual Studio Code").arg(i * 9);
            vsCodeWindows.append(vs);
        }
        provider = std::make_unique<ProjectStateProvider>(
            std::make_shared<NoLaunch>(), config.path(), home.path(), SystemClock::shared(),
            [](const QString&) { return std::optional<QString>(QStringLiteral("2024.1.3")); },
            [](const QString&) { return QStringList(); });
    }
};

World* g_world = nullptr;

void BM_ProjectCaptureJetBrainsAndVSCode(benchmark::State& state) {
    World& w = *g_world;
    for (auto _ : state) {
        // waitFor runs an event loop until the coroutine is done, which is why main makes the
        // application object first.
        const auto jb = QCoro::waitFor(w.provider->capture(QStringLiteral("jetbrains-pycharm"), w.jetBrainsWindows));
        const auto vs = QCoro::waitFor(w.provider->capture(QStringLiteral("code"), w.vsCodeWindows));
        // A capture that matched fewer windows would do less work and look faster, so any count
        // but 5 is reported as an error instead of a time.
        if (jb.size() != 5 || vs.size() != 5)
            state.SkipWithError("not every window was matched");
    }
}

BENCHMARK(BM_ProjectCaptureJetBrainsAndVSCode)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return testkit::runBenchmarks(argc, argv, g_world);
}
