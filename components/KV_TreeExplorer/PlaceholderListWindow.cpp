/*
 * Shows one class view as a window: the constructor builds a centred, word-wrapped label, and
 * OpenForm looks the view up in the loaded metadata, sets title and label, registers the window
 * with the form manager under a fresh key and shows it. Closing the window, or destroying it,
 * unregisters it.
 */
#include "PlaceholderListWindow.h"

#include <Common.h>
#include <ErrorTrap.h>
#include <FormManager.h>
#include <MetaData.h>
#include <MetaDataRecords.h>

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kv {

PlaceholderListWindow::PlaceholderListWindow(const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_requestedName(name)
    , m_lblClassView(new QLabel(this))
{
    setObjectName(QStringLiteral("PlaceholderListWindow"));
    // Closing deletes the window, so both closeEvent and the destructor call prv_Unregister; the
    // flag it checks keeps the form manager from being told twice.
    setAttribute(Qt::WA_DeleteOnClose);
    m_lblClassView->setObjectName(QStringLiteral("lblClassView"));
    m_lblClassView->setAlignment(Qt::AlignCenter);
    m_lblClassView->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblClassView);
    resize(480, 320);
}

PlaceholderListWindow::~PlaceholderListWindow()
{
    prv_Unregister();
}

void PlaceholderListWindow::OpenForm(const QString& classViewName, const QString& className)
{
    // Failures inside, such as no metadata or an unknown view, go through trap under this name;
    // the window is registered and shown only after the lookup succeeded.
    trap(QStringLiteral("PlaceholderListWindow::OpenForm"), [&] {
        const auto metaData = Common::SystemReferenceAs<MetaData>(QStringLiteral("MetaData"));
        if (!metaData)
            throw Error(ErrorNumber::SystemError, QStringLiteral("No metadata is loaded."));
        const TClassView view = metaData->GetClassViewProperties(classViewName.trimmed());
        m_classViewName = view.Name;
        m_className = className.trimmed();
        setWindowTitle(view.Caption + Common::SystemString(QStringLiteral("ListFormPostfix")));
        m_lblClassView->setText(view.Name);
        m_key = FormManager::GenerateFormUniqueKey();
        FormManager::RegisterFormInstance(*this,
                                          Common::CheckSystemReference(QStringLiteral("MainForm")));
        m_registered = true;
        show();
    });
}

void PlaceholderListWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    prv_Unregister();
}

void PlaceholderListWindow::prv_Unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    // This also runs from the destructor, where an escaping exception would end the program, so a
    // failed unregister is swallowed and its collected errors cleared.
    try {
        FormManager::UnRegisterFormInstance(*this);
    } catch (...) {
        Common::ClearErrorCollection();
    }
}

} // namespace kv
