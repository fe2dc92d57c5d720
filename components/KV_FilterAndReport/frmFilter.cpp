/*
 * Runs the filter dialog of a class view: an ObjectEdit panel inside a scroll area, with OK and
 * Cancel. Load builds the panel, puts in any start values and sizes the window to fit the screen.
 * The result is set only by the panel's WantSaveFilter signal, which copies the attributes and
 * builds their text. cmdOK_Click clears the result, asks the panel to save, and accepts only if a
 * result arrived, so a refused save leaves the dialog open.
 */
#include "frmFilter.h"
#include "FilterText.h"

#include <CollectionW.h>
#include <Common.h>
#include <ErrorTrap.h>
#include <IDataObject.h>
#include <MetaDataRecords.h>
#include <ObjectEdit.h>
#include <Twips.h>

#include <QDialogButtonBox>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

IDataObject& dataObjectOf(const ObjectEdit& panel)
{
    auto* dataObject = dynamic_cast<IDataObject*>(panel.DataObject().get());
    if (!dataObject)
        throw Error::typeMismatch();
    return *dataObject;
}

/// A copy, so the result outlives the panel's data object.
std::shared_ptr<CollectionW> copyOf(const CollectionW& attributes)
{
    auto copy = std::make_shared<CollectionW>();
    // Entries are added under their own names in Keys() order; an empty collection gives an empty
    // copy, not null.
    for (const QString& name : attributes.Keys())
        copy->Add(attributes.Item(name), name);
    return copy;
}

} // namespace

struct frmFilter::Private
{
    QString classViewName;
    ObjectEdit* panel = nullptr;
    QScrollArea* scroll = nullptr;
    std::shared_ptr<CollectionW> parameters;
    QString filterText;

    void takeFilter(const CollectionW& attributes);
    void putStartValues(const CollectionW& start);
};

void frmFilter::Private::takeFilter(const CollectionW& attributes)
{
    parameters = copyOf(attributes);
    // From the values, not from the controls: the label says what the query applies.
    filterText = kv::FilterText::Build(*parameters, classViewName);
}

void frmFilter::Private::putStartValues(const CollectionW& start)
{
    IDataObject& dataObject = dataObjectOf(*panel);
    const std::shared_ptr<CollectionW> current = dataObject.Attributes();
    // Only names the panel's data object already has get a value; other start entries are ignored.
    for (const QString& name : start.Keys()) {
        if (current->Exist(name))
            dataObject.setValue(name, start.record<TClassAttribute>(name).Value);
    }
    // Pushes the data object's values into the controls; clearing the changed flag afterwards
    // keeps the start values from counting as the user's edits.
    panel->UploadObjectValuesToForm(QString());
    panel->setDataIsChanged(false);
}

frmFilter::frmFilter(const QString& sClassViewName, const QString& sClassViewCaption,
                     QWidget* parent)
    : QDialog(parent)
    , d(std::make_unique<Private>())
{
    d->classViewName = sClassViewName;
    setObjectName(QStringLiteral("frmFilter"));
    setWindowTitle(sClassViewCaption + Common::SystemString(QStringLiteral("FilterFormPostfix")));
    auto* layout = new QVBoxLayout(this);
    d->panel = new ObjectEdit(this);
    d->panel->setObjectName(QStringLiteral("ObjectEdit"));
    d->panel->setClassName(sClassViewName);
    // A filter of many or wide fields scrolls inside the window, so that the window and its
    // buttons stay on the screen.
    d->scroll = new QScrollArea(this);
    d->scroll->setObjectName(QStringLiteral("ScrollArea"));
    d->scroll->setFrameShape(QFrame::NoFrame);
    d->scroll->setWidgetResizable(true);
    d->scroll->setWidget(d->panel);
    layout->addWidget(d->scroll, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmFilter::cmdOK_Click);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(d->panel, &ObjectEdit::WantSaveFilter, this, [this](std::shared_ptr<QObject>&) {
        d->takeFilter(*dataObjectOf(*d->panel).Attributes());
    });
    // The panel's close request accepts only when a result is already set; without one the request
    // is ignored.
    connect(d->panel, &ObjectEdit::WantCloseForm, this, [this] {
        if (d->parameters)
            accept();
    });
}

frmFilter::~frmFilter() = default;

void frmFilter::Load(const std::shared_ptr<CollectionW>& start)
{
    trap(QStringLiteral("frmFilter::Load::") + d->classViewName, [&] {
        d->panel->DoEditQueryParameters(2);
        if (start)
            d->putStartValues(*start);
        int height = 0;
        int width = 0;
        d->panel->GetControlsMaxSize(height, width);
        // The panel's size is converted from twips, kept at no less than 320 by 120 pixels, with 8
        // pixels added to the height.
        const QSize wanted(std::max(twipsToPixelsX(width), 320),
                           std::max(twipsToPixelsY(height) + 8, 120));
        d->panel->setMinimumSize(wanted);
        const QRect screen = this->screen()->availableGeometry();
        // Room for the window's frame and title, the margins and the buttons.
        const QSize chrome(48, 120);
        // The scroll area asks for the panel's size but never more than the screen less the
        // chrome: a 900 px panel on an 800 px high screen gets a minimum height of 680, and the
        // rest scrolls.
        d->scroll->setMinimumSize(wanted.boundedTo(screen.size() - chrome));
        adjustSize();
        // A final bound keeps the whole window within the screen's available area, less a small
        // margin.
        resize(size().boundedTo(screen.size() - QSize(16, 40)));
    });
}

ObjectEdit* frmFilter::objectEdit() const
{
    return d->panel;
}

void frmFilter::cmdOK_Click()
{
    // Clearing first means a result left by an earlier save cannot accept the dialog when this
    // save produces none.
    d->parameters.reset();
    try {
        trap(QStringLiteral("frmFilter::cmdOK_Click::") + d->classViewName,
             [&] { d->panel->DoSaveObject(); });
    } catch (const Error& error) {
        Common::ShowError(error);
        return;
    }
    if (d->parameters)
        accept();
}

std::shared_ptr<CollectionW> frmFilter::Parameters() const
{
    return d->parameters;
}

QString frmFilter::FilterText() const
{
    return d->filterText;
}

} // namespace kv
