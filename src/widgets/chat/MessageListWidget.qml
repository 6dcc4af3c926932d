import Lumora
import QtQuick
import QtQuick.Controls

// The conversation, oldest first, one MessageItemWidget per message. Rows change one
// by one as the model announces them, so typing into the last message redraws that
// message alone.
ListView {
    id: list

    property string userName
    property string apiBase

    signal retryRequested(string messageId)
    signal refreshCreditsRequested()
    // A link tapped in the message with this id.
    signal linkActivated(string messageId, string link)

    objectName: "messageList"
    clip: true
    cacheBuffer: 800
    boundsBehavior: Flickable.StopAtBounds
    footer: Item { width: 1; height: 16 }
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    delegate: MessageItemWidget {
        userName: list.userName
        apiBase: list.apiBase
        count: list.count
        onRetryRequested: id => list.retryRequested(id)
        onRefreshCreditsRequested: list.refreshCreditsRequested()
        onLinkActivated: link => list.linkActivated(messageId, link)
    }

    // To the newest message, eased, once the list has laid it out.
    NumberAnimation {
        id: scroller
        target: list
        property: "contentY"
        duration: 300
        easing.type: Easing.OutCubic
    }
    function scrollToBottom() {
        if (count === 0 || height <= 0)
            return
        const end = Math.max(originY, originY + contentHeight - height)
        const distance = Math.abs(contentY - end)
        if (distance < 1)
            return
        // Far away (a conversation just opened): jump, so the delegates on the way are
        // never built. A few lines (typing): follow at once; otherwise glide.
        if (distance > height * 2) {
            scroller.stop()
            positionViewAtEnd()
        } else if (distance < 48 && !scroller.running) {
            contentY = end
        } else {
            scroller.stop()
            scroller.to = end
            scroller.start()
        }
    }
}
