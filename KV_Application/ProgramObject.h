#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLockFile;

namespace kv {

/// What the runtime core reads of the running program: its version, folder, file name,
/// title and whether another copy of it is running. One object per program run.
class ProgramObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Major READ Major CONSTANT)
    Q_PROPERTY(int Minor READ Minor CONSTANT)
    Q_PROPERTY(int Revision READ Revision CONSTANT)
    Q_PROPERTY(QString Path READ Path CONSTANT)
    Q_PROPERTY(QString EXEName READ EXEName CONSTANT)
    Q_PROPERTY(QString Title READ Title WRITE setTitle)
    Q_PROPERTY(bool PrevInstance READ PrevInstance CONSTANT)
    Q_PROPERTY(int OleRequestPendingTimeout READ OleRequestPendingTimeout WRITE
                   setOleRequestPendingTimeout)

public:
    /// Describes the program file at programFilePath (the running program by default)
    /// and takes its per-user instance lock; PrevInstance tells whether another live
    /// process held it already.
    explicit ProgramObject(const QString& programFilePath = QString(), QObject* parent = nullptr);
    ~ProgramObject() override;

    int Major() const;
    int Minor() const;
    int Revision() const;
    /// The folder of the program file.
    QString Path() const { return m_path; }
    /// The program's file name without extension.
    QString EXEName() const { return m_exeName; }
    /// The task-list title; the file name until the main window sets its caption.
    QString Title() const { return m_title; }
    void setTitle(const QString& title);
    bool PrevInstance() const { return m_prevInstance; }
    /// Kept for business applications that set it; nothing here waits on other programs.
    int OleRequestPendingTimeout() const { return m_oleRequestPendingTimeout; }
    void setOleRequestPendingTimeout(int ms) { m_oleRequestPendingTimeout = ms; }

    /// The program object of this run; nullptr before one exists.
    static ProgramObject* instance();

private:
    QString m_path;
    QString m_exeName;
    QString m_title;
    bool m_prevInstance = false;
    int m_oleRequestPendingTimeout = 5000;
    std::unique_ptr<QLockFile> m_instanceLock;
};

} // namespace kv
