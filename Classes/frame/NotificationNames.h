/*
 * Holds the texts by which posters and observers find each other, and groups them into lists for
 * code that watches many at once. Each constant is an inline array with one address across the
 * whole program, and the lists store pointers to these arrays, so those pointers stay valid for
 * the program's life. A new name belongs in one of the two hand-written groups: the combined list
 * is built from them, and nothing at compile time reports a constant left out of both. A name
 * entered twice would be visited twice by whoever walks the list.
 */
#pragma once

// Every notification name of the program, letter for letter (irregular spellings included).

#include <algorithm>
#include <array>

inline constexpr const char LOGIN_API_NAME[] = "LOGIN_API_NAME";
inline constexpr const char USER_STATUS_API_NAME[] = "USER_STATUS_API_NAME";
inline constexpr const char UPDATE_ACCOUNT_API_NAME[] = "UPDATE_ACCOUNT_API_NAME";
inline constexpr const char RETRIEVE_PURCHASE_DATA_NAME[] = "RETRIEVE_PURCHASE_DATA_NAME";
inline constexpr const char RETRIEVE_QUESTION_DATA_NAME[] = "RETRIEVE_QUESTION_DATA_NAME";
inline constexpr const char RETRIEVE_PROMOTION_DATA_NAME[] = "RETRIEVE_PROMOTION_DATA_NAME";
// Ends with the whole text of ERROR_DELEGATE_NAME, so names must be compared in full; a substring
// or suffix test would take one for the other.
inline constexpr const char VERSION_ERROR_DELEGATE_NAME[] = "VERSION_ERROR_DELEGATE_NAME";
inline constexpr const char ERROR_DELEGATE_NAME[] = "ERROR_DELEGATE_NAME";
inline constexpr const char OPEN_CHAPTER_API_NAME[] = "OPEN_CHAPTER_API_NAME";
inline constexpr const char USE_ITEM_BY_CLIP_API_NAME[] = "USE_ITEM_BY_CLIP_API_NAME";
inline constexpr const char USE_ITEM_BY_BITE_API_NAME[] = "USE_ITEM_BY_BITE_API_NAME";
// Contains the text of OPEN_CHAPTER_API_NAME as its tail, yet it is a separate notification: an
// observer of one does not hear the other.
inline constexpr const char USE_ITEM_BY_OPEN_CHAPTER_API_NAME[] = "USE_ITEM_BY_OPEN_CHAPTER_API_NAME";
inline constexpr const char CHARGE_API_NAME[] = "CHARGE_API_NAME";
// Spelled CHAREGE in the identifier and in the text alike. Refer to it through the constant, since
// a literal with the usual spelling would match nothing.
inline constexpr const char CHAREGE_ERROR_DELEGATE_NAME[] = "CHAREGE_ERROR_DELEGATE_NAME";
inline constexpr const char GET_BONUS_API_NAME[] = "GET_BONUS_API_NAME";
inline constexpr const char REQUEST_LIST_API_NAME[] = "REQUEST_LIST_API_NAME";
inline constexpr const char APPROVE_REQUEST_API_NAME[] = "APPROVE_REQUEST_API_NAME";
inline constexpr const char FREE_BITE_COUNT_API_NAME[] = "FREE_BITE_COUNT_API_NAME";
inline constexpr const char FREE_BITE_USE_API_NAME[] = "FREE_BITE_USE_API_NAME";
inline constexpr const char FREE_BITE_REQUEST_API_NAME[] = "FREE_BITE_REQUEST_API_NAME";
// Lacks the _NAME ending of its neighbours, so a search for "_API_NAME" passes over it.
inline constexpr const char GET_SHARE_LINK_API[] = "GET_SHARE_LINK_API";
inline constexpr const char MAP_RANKING_INFO_API_NAME[] = "MAP_RANKING_INFO_API_NAME";
inline constexpr const char MAP_CHAPTER_INFO_API_NAME[] = "MAP_CHAPTER_INFO_API_NAME";
inline constexpr const char QUESTION_FILE_EVENT_NAME[] = "QUESTION_FILE_EVENT_NAME";
inline constexpr const char CHAPTER_FILE_EVENT_NAME[] = "CHAPTER_FILE_EVENT_NAME";
// Posted instead of the two above when a download request ends with its needed pack missing
// (ZuQuestionFileDownloader::failureNotificationName; see ZuQuestionFileDownloader.h).
inline constexpr const char QUESTION_FILE_EVENT_NAME_FAILED[] = "QUESTION_FILE_EVENT_NAME_FAILED";
// The text is that of CHAPTER_FILE_EVENT_NAME plus "_FAILED". Whoever waits for a chapter download
// has to observe both names, or a failed one leaves it waiting.
inline constexpr const char CHAPTER_FILE_EVENT_NAME_FAILED[] = "CHAPTER_FILE_EVENT_NAME_FAILED";
inline constexpr const char IMAGE_UPDATE_EVENT[] = "IMAGE_UPDATE_EVENT";
inline constexpr const char UPDATE_MAIL_EVENT_NAME[] = "UPDATE_MAIL_EVENT_NAME";
inline constexpr const char QUERY_INVENTORY_FINISH_EVENT_NAME[] = "QUERY_INVENTORY_FINISH_EVENT_NAME";
inline constexpr const char AD_CLOSE_EVENT_NAME[] = "AD_CLOSE_EVENT_NAME";
inline constexpr const char UPDATE_BITE_BUTTON_EVENT_NAME[] = "UPDATE_BITE_BUTTON_EVENT_NAME";
// One of two constants, with EVENT_COME_TO_FOREGROUND, whose text is not the identifier itself; a
// log shows "FriendListViewLayerEventName".
inline constexpr const char FRIEND_LIST_VIEW_LAYER_EVENT_NAME[] = "FriendListViewLayerEventName";
// Posted directly and synchronously by the renderer entry after the drawing surface was re-created.
inline constexpr const char EVENT_COME_TO_FOREGROUND[] = "event_come_to_foreground";

// The names the server calls post (Classes/api), for whoever records what a call posted.
inline constexpr std::array kServerCallNotificationNames
    = std::to_array<const char*>({ LOGIN_API_NAME,
                                   USER_STATUS_API_NAME,
                                   UPDATE_ACCOUNT_API_NAME,
                                   RETRIEVE_PURCHASE_DATA_NAME,
                                   RETRIEVE_QUESTION_DATA_NAME,
                                   RETRIEVE_PROMOTION_DATA_NAME,
                                   VERSION_ERROR_DELEGATE_NAME,
                                   ERROR_DELEGATE_NAME,
                                   OPEN_CHAPTER_API_NAME,
                                   USE_ITEM_BY_CLIP_API_NAME,
                                   USE_ITEM_BY_BITE_API_NAME,
                                   USE_ITEM_BY_OPEN_CHAPTER_API_NAME,
                                   CHARGE_API_NAME,
                                   CHAREGE_ERROR_DELEGATE_NAME,
                                   GET_BONUS_API_NAME,
                                   REQUEST_LIST_API_NAME,
                                   APPROVE_REQUEST_API_NAME,
                                   FREE_BITE_COUNT_API_NAME,
                                   FREE_BITE_USE_API_NAME,
                                   FREE_BITE_REQUEST_API_NAME,
                                   GET_SHARE_LINK_API,
                                   MAP_RANKING_INFO_API_NAME,
                                   MAP_CHAPTER_INFO_API_NAME });

// The names of the downloads, the host's answers and the screens' own events.
inline constexpr std::array kEventNotificationNames = std::to_array<const char*>(
    { QUESTION_FILE_EVENT_NAME, CHAPTER_FILE_EVENT_NAME, QUESTION_FILE_EVENT_NAME_FAILED,
      CHAPTER_FILE_EVENT_NAME_FAILED, IMAGE_UPDATE_EVENT, UPDATE_MAIL_EVENT_NAME, QUERY_INVENTORY_FINISH_EVENT_NAME,
      AD_CLOSE_EVENT_NAME, UPDATE_BITE_BUTTON_EVENT_NAME, FRIEND_LIST_VIEW_LAYER_EVENT_NAME,
      EVENT_COME_TO_FOREGROUND });

// Every name above, for whoever must watch them all (a check that nothing at all was posted).
inline constexpr auto kEveryNotificationName = [] {
    // The size follows from the two groups, now 23 + 11 = 34, so adding a name to either group
    // needs no change here.
    std::array<const char*, kServerCallNotificationNames.size() + kEventNotificationNames.size()> every {};
    auto end = std::copy(kServerCallNotificationNames.begin(), kServerCallNotificationNames.end(), every.begin());
    // Continues where the first copy stopped: end points at index 23, so the event names fill
    // indexes 23 to 33 and no null entry is left.
    std::copy(kEventNotificationNames.begin(), kEventNotificationNames.end(), end);
    return every;
}();
