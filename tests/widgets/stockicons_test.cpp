/*
 * Checks that widgets::standardIcon gives the current style's icons and returns the same icon
 * again until another style is set. Looks are compared as images and identity by cacheKey, because
 * icons built separately have different keys even when they look alike. The second test changes
 * the style of the whole application, so it ends by setting one of the earlier name.
 */
#include "widgets/stockicons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleFactory>

TEST(StandardIcons, AreTheStylesOwnMadeOnceWhileTheStyleStands) {
  for (const auto which : {QStyle::SP_DialogSaveButton, QStyle::SP_TrashIcon, QStyle::SP_FileDialogDetailedView}) {
    const QIcon first = widgets::standardIcon(which);
    const QIcon own = QApplication::style()->standardIcon(which);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.availableSizes(), own.availableSizes());
    EXPECT_EQ(first.pixmap(16).toImage(), own.pixmap(16).toImage());
    EXPECT_EQ(widgets::standardIcon(which).cacheKey(), first.cacheKey()) << "made again";
  }
  EXPECT_NE(widgets::standardIcon(QStyle::SP_DialogSaveButton).cacheKey(),
            widgets::standardIcon(QStyle::SP_TrashIcon).cacheKey());
}

TEST(StandardIcons, AStyleSetLaterGivesItsOwn) {
  const qint64 before = widgets::standardIcon(QStyle::SP_DialogCloseButton).cacheKey();
  QStyle* const earlier = QApplication::style();
  // Copied now because the application owns its style: setStyle deletes the old one, and `earlier`
  // must not be used after that.
  const QString earlierName = earlier->name();
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
  const QIcon now = widgets::standardIcon(QStyle::SP_DialogCloseButton);
  EXPECT_NE(now.cacheKey(), before);
  EXPECT_EQ(now.pixmap(16).toImage(), QApplication::style()->standardIcon(QStyle::SP_DialogCloseButton).pixmap(16).toImage());
  QApplication::setStyle(QStyleFactory::create(earlierName));
}
