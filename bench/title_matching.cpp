// Which recent project a VS Code-family window shows, read from its title: a title of N parts
// (about 4 characters each with the separator, so 1,000 parts make a 4 KiB title, the longest a
// title is read) against 50 recent folders, two of which hold the separator in their names. The
// only match is the project named by the last parts of the title.
// "--size=N" sets the number of parts (1,000 by default); each case runs with that many and twice
// as many (its argument, the factor), and the output ends with the 2×/1× ratio.
//
//   BM_MatchTitle   VSCodeProjects::match over one title
//
// Goal: linear in the title (2×/1× ≤ 2.2). Run with --benchmark_repetitions=5 and read the
// medians.
#include "common/BenchMain.h"
#include "common/BenchScale.h"
#include "services/VSCodeProjects.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace zenspan;

namespace {

int g_parts = 1000;

struct World {
    QList<VSCodeProjects::Entry> entries;
    // The titles of 1× and 2× parts.
    QString titles[3];

    World() {
        const QDateTime date(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < 48; ++i)
            entries.append({QStringLiteral("/home/u/dev/project%1").arg(i), date.addDays(i)});
        entries.append({QStringLiteral("/home/u/dev/api - v2"), date});
        entries.append({QStringLiteral("/home/u/dev/z - y.code-workspace"), date});
        for (int factor = 1; factor <= 2; ++factor) {
            QStringList parts;
            for (int i = 0; i < factor * g_parts - 2; ++i)
                parts.append(QString(QChar(u'a' + i % 26)));
            // The project, as the editor names it, and the editor.
            parts.append(QStringLiteral("z - y (Workspace)"));
            parts.append(QStringLiteral("Code"));
            titles[factor] = parts.join(VSCodeProjects::titleSeparator);
        }
    }
};

World* g_world = nullptr;

void BM_MatchTitle(benchmark::State& state) {
    const QString& title = g_world->titles[state.range(0)];
    for (auto _ : state) {
        auto path = VSCodeProjects::match(title, g_world->entries);
        if (!path)
            state.SkipWithError("the title matched no project");
        benchmark::DoNotOptimize(path);
    }
    state.counters["title_chars"] = double(title.size());
}
BENCHMARK(BM_MatchTitle)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return testkit::runScaledBenchmarks(argc, argv, g_parts, g_world); }
