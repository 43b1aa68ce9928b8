#include "TWGalleryControl.h"

#include "PlNotificationCenter.h"
#include "PlWindowDescriptionLoader.h"
#include "TWJournal.h"

#include <QWidget>

TWGalleryControl::TWGalleryControl(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("galleryControl"));
}

TWJournal* TWGalleryControl::twJournal() const
{
    return m_twJournal;
}

void TWGalleryControl::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

TWGalleryControl::~TWGalleryControl()
{
    delete m_galleryView.data();
    if (m_twJournal && m_twJournal->galleryControl() == this)
        m_twJournal->setGalleryControl(nullptr);
}

bool TWGalleryControl::loadDescription()
{
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { m_galleryView = root; };
    QWidget* root = PlWindowDescriptionLoader::load(descriptionName(), nullptr, owner);
    if (!root)
        return false;
    m_preferredSize = root->size();
    root->hide();
    return true;
}

void TWGalleryControl::buildGallery()
{
    // The strip of pictures comes with the gallery work; the list is kept for it.
    ++m_buildCount;
}

void TWGalleryControl::runSlideshow(QObject* /*sender*/)
{
    // The slide show comes with the gallery work.
}

void TWGalleryControl::splitViewDidResize(const PlNotification& /*notification*/)
{
    // The strip lays its pictures out again with the gallery work.
}
