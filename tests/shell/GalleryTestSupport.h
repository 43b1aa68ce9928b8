#pragma once

// The gallery's tests start from the real main window (EditorTestSupport.h): entries whose
// gallery lists name pictures in the journals folder's "Gallery Storage", the gallery pane shown
// through the main controller, selections made by clicks on the entries outline.

#include "EditorTestSupport.h"
#include "LibraryTestSupport.h"
#include "PlNotificationCenter.h"
#include "RolloverImageView.h"
#include "TWAppDefaultsKeys.h"
#include "TWEditorNotifications.h"
#include "TWEntriesDelegate.h"
#include "TWGalleryControl.h"
#include "TWJournalNode.h"
#include "TWKOutlineView.h"
#include "TWKOutlineViewExtensions.h"
#include "TWLibraryViewManager.h"
#include "ThumbBackgroundView.h"
#include "ThumbGalleryView.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace GalleryTest {

inline const QString kFilename = QStringLiteral("filename");
inline const QString kTimeAdded = QStringLiteral("timeAdded");

inline QVariantMap record(const QString& filename, double timeAdded = 700000000.0)
{
    return {{kFilename, filename}, {kTimeAdded, timeAdded}};
}

inline QVariantList records(const QStringList& names)
{
    QVariantList list;
    double time = 700000000.0;
    for (const QString& name : names)
        list.append(record(name, time++));
    return list;
}

inline QStringList filenames(const QVariantList& list)
{
    QStringList names;
    for (const QVariant& item : list)
        names.append(item.toMap().value(kFilename).toString());
    return names;
}

// A picture file of one colour (left half `colour`, right half its darker form, so that a
// picture shows which way round it is); the format follows the extension unless given.
inline bool writePicture(const QString& path, const QSize& size = QSize(400, 300), QColor colour = Qt::red,
                         const char* format = nullptr)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour.darker(200));
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), colour);
    QImageWriter writer(path);
    if (format)
        writer.setFormat(format);
    return writer.write(image);
}

inline QByteArray pngBytes(const QSize& size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A web server on the loopback interface: it answers every GET with `body` as a PNG, or, when
// told to stall, takes the request and never answers.
class LoopbackServer : public QTcpServer
{
public:
    explicit LoopbackServer(QByteArray body, bool stall = false) : m_body(std::move(body)), m_stall(stall)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n") || m_stall)
                        return;
                    requests.append(m_request.left(m_request.indexOf("\r\n")));
                    m_request.clear();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n");
                    socket->write("Content-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n");
                    socket->write(m_body);
                    socket->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }
    QByteArrayList requests;

private:
    QByteArray m_body;
    bool m_stall;
    QByteArray m_request;
};

// Counts the gallery's change notifications and keeps the last list posted.
class ChangeCounter : public QObject
{
public:
    ChangeCounter()
    {
        PlNotificationCenter::defaultCenter().addObserver(
            this, TWEditorNotifications::galleryDidChange(), [this](const PlNotification& notification) {
                ++count;
                last = notification.userInfo.value(QStringLiteral("imageFiles")).toList();
            });
    }
    int count = 0;
    QVariantList last;
};

// The editor over a journals folder with a gallery store.
class Fixture : public EditorTest::Fixture
{
public:
    QString store() const { return root() + QStringLiteral("/Gallery Storage"); }
    QString inStore(const QString& name) const { return store() + QLatin1Char('/') + name; }

    // Pictures in the store under these names.
    void storePictures(const QStringList& names, QColor colour = Qt::red, const QSize& size = QSize(400, 300))
    {
        QDir().mkpath(store());
        for (const QString& name : names)
            QVERIFY2(writePicture(inStore(name), size, colour, "PNG"), qPrintable(name));
    }

    // A saved entry of that day whose gallery lists `names`.
    std::shared_ptr<PFEntry> entryWithGallery(const QDate& day, const QStringList& names)
    {
        std::shared_ptr<PFEntry> entry = makeEntry(day, {QStringLiteral("Text of %1").arg(day.day())});
        entry->setGalleryInfo(records(names));
        if (!entry->saveGalleryInfo())
            qWarning("could not save the test gallery");
        return PFEntry::entryByReferencingFile(entry->packagePath());
    }

    // The gallery list of the entry as stored on disk now.
    QVariantList storedGallery(const std::shared_ptr<PFEntry>& entry) const
    {
        std::shared_ptr<PFEntry> fresh = PFEntry::entryByReferencingFile(entry->packagePath());
        return fresh ? fresh->galleryInfo() : QVariantList();
    }

    TWGalleryControl* showGallery()
    {
        if (!twJournal()->galleryControl())
            twJournal()->showGallery();
        return twJournal()->galleryControl();
    }
    TWGalleryControl* gallery() const { return twJournal()->galleryControl(); }
    ThumbGalleryView* strip() const { return gallery() ? gallery()->galleryView() : nullptr; }

    QList<RolloverImageView*> thumbnails() const
    {
        QList<RolloverImageView*> list;
        if (strip()) {
            for (ThumbBackgroundView* cell : strip()->cells())
                list.append(cell->imageView());
        }
        return list;
    }
    QStringList shownFiles() const
    {
        QStringList names;
        for (RolloverImageView* thumbnail : thumbnails())
            names.append(thumbnail->fileName());
        return names;
    }

    // Selects these entries in the entries outline: the first as the library selects a package
    // (reading the journal afresh), the others with Ctrl-clicks on their rows; none deselects
    // everything.
    void selectEntries(const QList<std::shared_ptr<PFEntry>>& entries)
    {
        TWKOutlineView* outline = library()->libraryViewManager()->entriesOutlineView();
        QVERIFY(outline);
        if (entries.isEmpty()) {
            library()->deselectAllSelectedEntries();
            return;
        }
        select(entries.first());
        TWKOutlineViewExtensions::expandAllItems(outline);
        for (const std::shared_ptr<PFEntry>& entry : entries.mid(1)) {
            int row = -1;
            for (int index = 0; index < outline->numberOfRows() && row < 0; ++index) {
                const TWJournalNode* node =
                    library()->entriesDelegate()->nodeForIndex(outline->itemAtRow(index));
                if (node && QDir::cleanPath(node->path()) == QDir::cleanPath(entry->packagePath()))
                    row = index;
            }
            QVERIFY2(row >= 0, qPrintable(entry->packagePath()));
            LibraryTest::clickRow(outline, row, 0, Qt::ControlModifier);
        }
    }
};

} // namespace GalleryTest
