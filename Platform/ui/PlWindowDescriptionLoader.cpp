/*
 * Turns a named description into a widget tree in which every built widget has exactly the class
 * it was asked for, or into nothing. load() finds the path and runs QUiLoader, which calls back
 * into createWidget(); that consults the process-wide class registry and records what was built
 * and which classes were unknown. Only when those records pass the checks do outlets get connected
 * and the awake calls run. Classes therefore have to be registered before the first load that
 * names them.
 */
#include "PlWindowDescriptionLoader.h"

#include "PlAwakeFromNib.h"
#include "PlFileUtil.h"
#include "PlLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QWidget>

namespace {

struct RegisteredClass
{
    const QMetaObject* exactClass = nullptr;
    PlWindowDescriptionLoader::Factory factory;
};

// Registration may happen while shared libraries load, before main(): plain function statics.
QHash<QString, RegisteredClass>& registry()
{
    static QHash<QString, RegisteredClass> classes;
    return classes;
}

QMutex& registryLock()
{
    static QMutex lock;
    return lock;
}

QStringList& extraSearchFolders()
{
    static QStringList folders;
    return folders;
}

// Returns a copy, so the lock is released before the factory runs and a factory may itself use the
// registry. An unknown name gives an entry with an empty factory.
RegisteredClass registeredClass(const QString& className)
{
    QMutexLocker locker(&registryLock());
    return registry().value(className);
}

void logFailure(const QString& name, const QString& reason)
{
    PlLog::log(QStringLiteral("Window description %1: %2").arg(name, reason));
    PlLog::log(QStringLiteral("Failed to load %1.nib").arg(name));
}

// The exact class of a built widget against the one its description names.
bool isExactly(const QWidget* widget, const QString& className)
{
    // Compares the name in the meta-object, so a subclass with its own Q_OBJECT does not pass for
    // its base.
    return QString::fromLatin1(widget->metaObject()->className()) == className;
}

} // namespace

void PlWindowDescriptionLoader::registerClass(const QMetaObject& exactClass, Factory factory)
{
    QMutexLocker locker(&registryLock());
    // The key is the meta-object's name, which includes any namespace, so a description has to
    // spell the class the same way.
    registry().insert(QString::fromLatin1(exactClass.className()),
                      RegisteredClass{&exactClass, std::move(factory)});
}

bool PlWindowDescriptionLoader::isClassRegistered(const QString& className)
{
    QMutexLocker locker(&registryLock());
    return registry().contains(className);
}

void PlWindowDescriptionLoader::addSearchFolder(const QString& folder)
{
    // The comparison is by text: "/a" added twice is kept once, but "/a" and "/a/" are two
    // entries.
    if (!extraSearchFolders().contains(folder))
        extraSearchFolders().append(folder);
}

QString PlWindowDescriptionLoader::pathForDescription(const QString& name)
{
    if (!PlFileUtil::isSafePathComponent(name))
        return {};
    const QString fileName = name + QStringLiteral(".ui");
    QStringList folders{QStringLiteral(":/penloft")};
    folders += extraSearchFolders();
    for (const QString& folder : std::as_const(folders)) {
        const QString path = QDir(folder).filePath(fileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QWidget* PlWindowDescriptionLoader::createWidget(const QString& className, QWidget* parent,
                                                 const QString& name)
{
    const RegisteredClass registered = registeredClass(className);
    QWidget* widget = nullptr;
    // An entry registered with an empty factory takes the other branch, like a class that was
    // never registered.
    if (registered.factory) {
        widget = registered.factory(parent);
        // The factory receives only the parent; without the name set here findOutlet() could not
        // find the widget.
        if (widget)
            widget->setObjectName(name);
    } else {
        // For a class it does not know, QUiLoader quietly builds the base class the description
        // names (or leaves the widget out); either way the load fails below.
        static const QStringList qtClasses = availableWidgets();
        if (!qtClasses.contains(className))
            m_unknownClasses.append(className);
        widget = QUiLoader::createWidget(className, parent, name);
    }
    if (widget)
        m_built.append(Built{widget, className});
    return widget;
}

QWidget* PlWindowDescriptionLoader::load(const QString& name, QWidget* parent, const Owner& owner)
{
    if (owner.setIsRunningAccessory)
        owner.setIsRunningAccessory(true);
    // Each return below goes through this, so the true sent above is matched by one false on
    // failure as well.
    const auto finish = [&owner](QWidget* result) {
        if (owner.setIsRunningAccessory)
            owner.setIsRunningAccessory(false);
        return result;
    };

    const QString path = pathForDescription(name);
    if (path.isEmpty()) {
        // An empty path has two causes; asking about the name again tells them apart for the log.
        logFailure(name, PlFileUtil::isSafePathComponent(name) ? QStringLiteral("no such description")
                                                               : QStringLiteral("not a valid name"));
        return finish(nullptr);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logFailure(name, file.errorString());
        return finish(nullptr);
    }

    PlWindowDescriptionLoader loader;
    // Classes come from the registry and Qt only, never from designer plugins on the disk.
    loader.clearPluginPaths();
    // Relative resource paths in the description, such as icons, are resolved against its own
    // folder.
    loader.setWorkingDirectory(QFileInfo(path).absoluteDir());
    // The base class has to be named because the static load() here hides it. Its calls to the
    // virtual createWidget() fill m_built and m_unknownClasses.
    QWidget* root = loader.QUiLoader::load(&file, parent);

    QString problem;
    if (!root)
        problem = loader.errorString().isEmpty() ? QStringLiteral("nothing was built") : loader.errorString();
    else if (!loader.m_unknownClasses.isEmpty())
        problem = QStringLiteral("unknown class %1").arg(loader.m_unknownClasses.join(QStringLiteral(", ")));
    // Only the first mismatch is reported, and only if nothing failed earlier. A widget already
    // destroyed has a null pointer and is passed over.
    for (const Built& built : std::as_const(loader.m_built)) {
        if (problem.isEmpty() && built.widget && !isExactly(built.widget, built.className))
            problem = QStringLiteral("%1 was built as a %2")
                          .arg(built.className, QLatin1String(built.widget->metaObject()->className()));
    }
    if (!problem.isEmpty()) {
        // Deleting the root takes its children along; a null root is harmless here.
        delete root;
        logFailure(name, problem);
        return finish(nullptr);
    }

    // Outlets come first, so that a widget's or the owner's awakeFromNib can already rely on them.
    if (owner.connectOutlets)
        owner.connectOutlets(root);
    // Runs in the order of creation. If one awakeFromNib deletes a later widget, its QPointer
    // turns null and the cast skips it.
    for (const Built& built : std::as_const(loader.m_built)) {
        if (auto* awaking = dynamic_cast<PlAwakeFromNib*>(built.widget.data()))
            awaking->awakeFromNib();
    }
    if (owner.awakeFromNib)
        owner.awakeFromNib();
    return finish(root);
}

QObject* PlWindowDescriptionLoader::findOutlet(QObject* root, const QString& name,
                                               const QMetaObject& exactClass)
{
    if (root) {
        // The meta-object must be the very same one, not a derived one; the static_cast in
        // outlet() rests on this.
        if (root->objectName() == name && root->metaObject() == &exactClass)
            return root;
        // The search covers all descendants. Several may share the name, and the first of the
        // exact class wins.
        const QList<QObject*> candidates = root->findChildren<QObject*>(name);
        for (QObject* candidate : candidates) {
            if (candidate->metaObject() == &exactClass)
                return candidate;
        }
    }
    PlLog::log(QStringLiteral("Missing outlet %1 (%2)").arg(name, QLatin1String(exactClass.className())));
    return nullptr;
}
