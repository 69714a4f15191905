#pragma once
// The script host: one Lua state with the standard and file-system libraries,
// scripts run by file or text, errors reported, changed script files re-run.
#include "platform/mluabind/mluabind.h"

#include <memory>
#include <string>

namespace velm { namespace misc {
class CFileWatcher;
}} // namespace velm::misc

namespace velm { namespace lua {

class CLua : public mluabind::CHost {
public:
    // A host with a non-empty id is registered under it (the first host of an
    // id keeps the entry). With watchFiles the script files it loads are watched.
    CLua(const std::wstring& id, bool watchFiles);
    ~CLua() override;

    // Runs a script file; errors are reported. With watching, the file is then
    // watched whatever the outcome, so a fixed file runs at the next check.
    void LoadScript(const std::wstring& path);
    // Compiles and runs a text; false after reporting its error.
    bool Run(const std::string& code);
    bool Run(const std::wstring& code);
    // Runs again every watched script file that changed.
    void CheckFileChanges();
    // Collects the script objects nothing reaches any more, so that they let go
    // of the engine objects they hold now rather than at some later allocation.
    void CollectGarbage();
    // The same on every host that exists (not again from within a collection).
    static void CollectAllGarbage();
    // Changes whenever a script text or file starts running on this host, and
    // is never the same for two hosts: what was noted of the old code can go.
    unsigned long long GetRunSerial() const { return m_runSerial; }

    // Writes the message to standard error, logs it at level 30 on the "lua"
    // channel and shows it titled "Lua Error!"; returns.
    void ReportError(const char* format, ...) override;
    // Reports the error text on top of the stack (as text, never as a format)
    // and pops it; a value that is not text is left alone.
    virtual void ReportStackError();

    // Decides whether a report is shown once its text is known. A scope puts
    // one in place for its lifetime; scopes nest, the innermost decides.
    class IReportFilter {
    public:
        virtual bool Show(const std::string& text) = 0;

    protected:
        ~IReportFilter() = default;
    };
    class CReportFilterScope {
    public:
        CReportFilterScope(CLua& host, IReportFilter* filter) : m_host(host), m_previous(host.m_filter) {
            host.m_filter = filter;
        }
        ~CReportFilterScope() { m_host.m_filter = m_previous; }
        CReportFilterScope(const CReportFilterScope&) = delete;
        CReportFilterScope& operator=(const CReportFilterScope&) = delete;

    private:
        CLua& m_host;
        IReportFilter* m_previous;
    };

    static CLua* GetLua(const std::wstring& id);
    // True while the host exists (for those that keep a host they did not make).
    static bool IsAlive(const CLua* host);
    const std::wstring& GetId() const { return m_id; }
    lua_State* GetState() const { return m_state; }
    // The watcher of the script files (threaded, 1000 ms); null without watching.
    const std::shared_ptr<velm::misc::CFileWatcher>& GetFileWatcher() const { return m_watcher; }

private:
    lua_State* m_state;
    std::wstring m_id;
    std::shared_ptr<velm::misc::CFileWatcher> m_watcher;
    IReportFilter* m_filter = nullptr;
    unsigned long long m_runSerial = 0;
    void NoteRun();
};

}} // namespace velm::lua
