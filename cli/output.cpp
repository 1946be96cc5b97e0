/*
 * Sends each line to the job log and then to one output stream, standard output until
 * print_lines_to_stderr switches it, and holds the setting that decides whether progress is drawn.
 */
#include "cli/cli.h"

#include "cartridge/info_report.h"
#include "jobs/job_log.h"

#include <cstdio>

#include <unistd.h>

namespace {

FILE *lines_to = stdout;
Progress progress = Progress::on_a_terminal;

} // namespace

void print_lines_to_stderr()
{
    lines_to = stderr;
}

void print_line(const QString &text)
{
    // Trouble with the log goes to standard error and does not stop the line from being printed.
    const QString trouble = log_line(text);
    if (!trouble.isEmpty())
        complain(trouble);
    // The rule has been passed to the log by now; only the output goes without it.
    if (text == QLatin1String(console_rule))
        return;
    // A console entry may hold line breaks of either kind; one at its end ends its line.
    QString lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (lines.endsWith(QLatin1Char('\n')))
        lines.chop(1);
    std::fputs(lines.toUtf8().constData(), lines_to);
    std::fputc('\n', lines_to);
    std::fflush(lines_to);
}

void complain(const QString &text)
{
    std::fprintf(stderr, "sfc-cli: %s\n", text.toUtf8().constData());
}

void show_progress(Progress when)
{
    progress = when;
}

bool progress_shown()
{
    return progress == Progress::shown || (progress == Progress::on_a_terminal && isatty(STDERR_FILENO));
}
