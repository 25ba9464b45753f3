/*
 * Puts a friend's cached picture, or the default one, into a sprite at a given width.
 */
#include "Utils/FriendPicture.h"

#include "download/ZuImageDownloader.h"

#include "stage/Sprite.h"
#include "stage/Texture2D.h"
#include "stage/TextureCache.h"

bool fitFriendPicture(stage::Sprite* sprite, const std::string& url, float width)
{
    stage::TextureCache& cache = stage::TextureCache::shared();
    stage::Texture2D* texture = cache.addImage(ZuImageDownloader::getImageCacheFilePath(url, kDefaultFriendPicture));
    if (!texture)
        texture = cache.addImage(kDefaultFriendPicture);
    if (!sprite || !texture)
        return false;
    sprite->setTexture(texture);
    // Measured after the texture change: a picture 100 wide shown at 50 gets scale 0.5.
    if (const float own = sprite->getContentSize().width; own > 0)
        sprite->setScale(width / own);
    return true;
}
