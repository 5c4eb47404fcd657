// The application log: one dated file per run under custom/logs/.
#pragma once

#include <QString>
#include <QtGlobal>

class QMessageLogContext;

// The log folder: app_dir_path() + "./custom/logs/".
QString log_folder_path();

// Creates the folder (0700), hands the engine its log level and file, opens a new
// log (0600, appended to when it exists; never through a link).
bool open_log_file();

// Appends one line followed by "\r\n" and flushes. Lines are dropped when no log
// is open (also after close_log_file).
void write_log_line(const QString& line);

// Closes the log for the rest of the run.
void close_log_file();

// Deletes every file of the log folder last changed more than 7 days ago.
void purge_old_logs();

// "[time][file][function]==[message]".
QString format_log_line(const QMessageLogContext& context, const QString& message);

void log_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// While it lives, every message of the process has the secret, plain and
// percent-encoded, replaced by "***" before it reaches the log (or whichever handler
// was installed before). For calls into libraries that may print what they are given.
class LogSecretMask {
public:
    explicit LogSecretMask(const QString& secret);
    ~LogSecretMask();
    LogSecretMask(const LogSecretMask&) = delete;
    LogSecretMask& operator=(const LogSecretMask&) = delete;

private:
    QtMessageHandler m_previous = nullptr;
    int m_texts = 0;  // how many texts this mask added
};
