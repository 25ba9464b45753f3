/*
 * Builds complete HTML pages as strings and returns them as replies with a status code. Page
 * methods read request fields, mostly through value(), which cuts them to a byte limit, and pass a
 * finished body to page() for the common frame. The feedback form and its submission belong
 * together: the form carries the player's feedback id in a hidden field, and feedbackSubmit uses
 * it to find the account the message is stored under.
 */
#include "bbs/WebPages.h"

namespace bbs {

namespace {

// Escapes the title but inserts the body as it is, because the body holds markup. Callers must
// escape each outside value before they put it in.
Reply page(int httpStatus, const std::string& title, const std::string& body)
{
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escapeHtml(title)
        + "</title></head>\n<body>\n<h1>" + escapeHtml(title) + "</h1>\n" + body + "</body></html>\n";
    return Reply { httpStatus, std::move(html), "text/html; charset=utf-8" };
}

// An absent field gives an empty string and a long one is cut, not refused: with a limit of 64, a
// value of 70 bytes keeps its first 64.
std::string value(const Form& form, const char* key, std::size_t maxBytes)
{
    const auto found = form.find(key);
    if (found == form.end()) {
        return {};
    }
    return found->second.substr(0, maxBytes);
}

} // namespace

Reply WebPages::terms()
{
    return page(200, "BonBrix Terms of Use",
                "<p>BonBrix is a picture-word quiz. Coins bought in the game have no value outside it.</p>\n"
                "<p>Progress is kept on the game server for as long as the account exists.</p>\n");
}

Reply WebPages::giftList(const Form& query)
{
    const auto account = accounts::byFeedbackId(ctx, value(query, "user", 64));
    if (!account) {
        return page(404, "Reward Detail", "<p>Unknown player.</p>\n");
    }
    std::string rows;
    // The left joins keep gifts whose sender has no account or social user row. The sender is
    // shown by the account's name if it isn't empty, else by the social user's name, else as
    // "BonBrix". The id breaks ties between gifts made at the same time, and the limit keeps the
    // page to the newest 200.
    auto statement = ctx.db.prepare(
        "SELECT r.amount, r.state, r.created_at, COALESCE(CASE WHEN a.name <> '' THEN a.name ELSE u.name END, 'BonBrix') "
        "FROM requests r LEFT JOIN accounts a ON a.id = r.from_account LEFT JOIN social_users u ON u.id = a.social_id "
        "WHERE r.to_account = ? AND r.action = 'gift' ORDER BY r.created_at DESC, r.id DESC LIMIT 200");
    statement.bind(1, account->id);
    while (statement.step()) {
        // States other than 1 and 2 show as "waiting".
        const char* state = statement.integer(1) == 1 ? "received" : statement.integer(1) == 2 ? "declined" : "waiting";
        rows += "<tr><td>" + escapeHtml(statement.text(3)) + "</td><td>" + std::to_string(statement.integer(0))
            + "</td><td>" + state + "</td></tr>\n";
    }
    if (rows.empty()) {
        return page(200, "Reward Detail", "<p>No gifts yet.</p>\n");
    }
    return page(200, "Reward Detail",
                "<table><tr><th>From</th><th>Gold</th><th>State</th></tr>\n" + rows + "</table>\n");
}

Reply WebPages::feedbackForm(const Form& query)
{
    const std::string user = value(query, "user", 64);
    const std::string version = value(query, "ver", 32);
    const std::string platform = value(query, "platform", 32);
    // The form has no action, so the browser posts it to the address the page came from. The user
    // id sits inside a quoted attribute, where an unescaped quote would end the value early.
    return page(
        200, "Help and Support",
        "<p>Version " + escapeHtml(version) + " on " + escapeHtml(platform)
            + "</p>\n"
              "<form method=\"post\">\n<input type=\"hidden\" name=\"user\" value=\""
            + escapeHtml(user)
            + "\">\n"
              "<textarea name=\"message\" rows=\"6\" cols=\"40\"></textarea>\n<button type=\"submit\">Send</button>\n"
              "</form>\n");
}

Reply WebPages::feedbackSubmit(const Form& form)
{
    const auto account = accounts::byFeedbackId(ctx, value(form, "user", 64));
    const auto message = form.find("message");
    // The message is taken straight from the form and not through value(), so one that is too long
    // is refused instead of being stored cut: 4000 bytes pass, 4001 do not.
    if (!account || message == form.end() || message->second.empty() || message->second.size() > 4000) {
        return page(400, "Help and Support", "<p>The message could not be sent.</p>\n");
    }
    auto statement = ctx.db.prepare("INSERT INTO feedback (account_id, message, sent_at) VALUES (?, ?, ?)");
    // The text is stored as it was typed and escaped only when shown, so whatever reads the table
    // later has to escape it for its own output.
    if (!statement.bind(1, account->id).bind(2, message->second).bind(3, ctx.clock.nowSeconds()).run()) {
        return page(500, "Help and Support", "<p>The message could not be stored.</p>\n");
    }
    return page(200, "Help and Support",
                "<p>Thank you. We received:</p>\n<blockquote>" + escapeHtml(message->second) + "</blockquote>\n");
}

// The id is only echoed, without a lookup, so an unknown one gives the same page with status 200.
Reply WebPages::sharedContent(const Form& query)
{
    const std::string content = value(query, "id", 64);
    return page(200, "BonBrix",
                "<p>Can you guess this one?</p>\n<p>Question " + escapeHtml(content)
                    + "</p>\n<p>Play BonBrix and find out.</p>\n");
}

} // namespace bbs
