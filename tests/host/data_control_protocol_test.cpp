/*
 * Compares the C tables generated from two Wayland clipboard protocols, the wlr and the ext data
 * control extensions, with a hand-written description of their requests and events. No compositor
 * is needed, as only static data is read. A table of expectations is walked interface by
 * interface, and a few direct checks then cover what the signatures leave out, namely which
 * interfaces the object arguments belong to.
 */
#include <gtest/gtest.h>
#include <wayland-util.h>

#include <string>
#include <vector>

#include "ext-data-control-v1-client.h"
#include "wlr-data-control-unstable-v1-client.h"

namespace {

// A message as the compositor sees it on the wire: its name and the types of its arguments
// (n new object, o object, ?o object or null, s text, h file descriptor; a leading digit is the
// version that brought the message).
struct Message {
    std::string name;
    // Empty for a message without arguments.
    std::string signature;
};

struct Interface {
    // Points to the generated static table, so it is not owned here.
    const wl_interface* generated;
    std::string name;
    // The highest version that the generated code describes.
    int version;
    std::vector<Message> requests;
    std::vector<Message> events;
};

// Messages are compared by position, because Wayland identifies a message by its index within the
// interface. The same names in another order would therefore be a different protocol. The where
// text tells the failing interface apart in the output.
void expect_messages(const wl_message* generated, int count, const std::vector<Message>& expected,
                     const std::string& where) {
    // Fatal, so the loop cannot index past the shorter list. It leaves only this helper, and the
    // test goes on with the next interface.
    ASSERT_EQ(count, static_cast<int>(expected.size())) << where;
    for (int i = 0; i < count; ++i) {
        // The expected side is a std::string, so the text is compared and not the pointer.
        EXPECT_EQ(generated[i].name, expected[static_cast<std::size_t>(i)].name) << where << " " << i;
        EXPECT_EQ(generated[i].signature, expected[static_cast<std::size_t>(i)].signature)
            << where << " " << i;
    }
}

TEST(DataControlProtocols, TheGeneratedCodeSpeaksBothExtensionsAsDocumented) {
    // The two families match message for message. They differ in the primary selection: the wlr
    // manager and device are at version 2, which brought it, so its signature begins with 2, while
    // ext has it from version 1 and needs no digit.
    const std::vector<Interface> interfaces = {
        {&zwlr_data_control_manager_v1_interface,
         "zwlr_data_control_manager_v1",
         2,
         {{"create_data_source", "n"}, {"get_data_device", "no"}, {"destroy", ""}},
         {}},
        {&zwlr_data_control_device_v1_interface,
         "zwlr_data_control_device_v1",
         2,
         {{"set_selection", "?o"}, {"destroy", ""}, {"set_primary_selection", "2?o"}},
         {{"data_offer", "n"}, {"selection", "?o"}, {"finished", ""}, {"primary_selection", "2?o"}}},
        {&zwlr_data_control_source_v1_interface,
         "zwlr_data_control_source_v1",
         1,
         {{"offer", "s"}, {"destroy", ""}},
         {{"send", "sh"}, {"cancelled", ""}}},
        {&zwlr_data_control_offer_v1_interface,
         "zwlr_data_control_offer_v1",
         1,
         {{"receive", "sh"}, {"destroy", ""}},
         {{"offer", "s"}}},
        {&ext_data_control_manager_v1_interface,
         "ext_data_control_manager_v1",
         1,
         {{"create_data_source", "n"}, {"get_data_device", "no"}, {"destroy", ""}},
         {}},
        {&ext_data_control_device_v1_interface,
         "ext_data_control_device_v1",
         1,
         {{"set_selection", "?o"}, {"destroy", ""}, {"set_primary_selection", "?o"}},
         {{"data_offer", "n"}, {"selection", "?o"}, {"finished", ""}, {"primary_selection", "?o"}}},
        {&ext_data_control_source_v1_interface,
         "ext_data_control_source_v1",
         1,
         {{"offer", "s"}, {"destroy", ""}},
         {{"send", "sh"}, {"cancelled", ""}}},
        {&ext_data_control_offer_v1_interface,
         "ext_data_control_offer_v1",
         1,
         {{"receive", "sh"}, {"destroy", ""}},
         {{"offer", "s"}}},
    };
    for (const auto& expected : interfaces) {
        EXPECT_EQ(expected.generated->name, expected.name);
        EXPECT_EQ(expected.generated->version, expected.version) << expected.name;
        expect_messages(expected.generated->methods, expected.generated->method_count, expected.requests,
                        expected.name + " requests");
        expect_messages(expected.generated->events, expected.generated->event_count, expected.events,
                        expected.name + " events");
    }
    // The objects a device hands out, and the seat it is asked for, are of the documented kinds.
    EXPECT_EQ(zwlr_data_control_manager_v1_interface.methods[1].types[0],
              &zwlr_data_control_device_v1_interface);
    EXPECT_EQ(zwlr_data_control_manager_v1_interface.methods[1].types[1], &wl_seat_interface);
    EXPECT_EQ(ext_data_control_manager_v1_interface.methods[1].types[0],
              &ext_data_control_device_v1_interface);
    EXPECT_EQ(ext_data_control_manager_v1_interface.methods[1].types[1], &wl_seat_interface);
    // Event 0 is data_offer, which brings a new offer; event 1, used for wlr below, is selection,
    // which refers to an existing one. Both must name the offer interface of their own family.
    EXPECT_EQ(ext_data_control_device_v1_interface.events[0].types[0], &ext_data_control_offer_v1_interface);
    EXPECT_EQ(zwlr_data_control_device_v1_interface.events[1].types[0],
              &zwlr_data_control_offer_v1_interface);
    // Error numbers are part of the protocol as well, so their values are pinned.
    EXPECT_EQ(ZWLR_DATA_CONTROL_DEVICE_V1_ERROR_USED_SOURCE, 1);
    EXPECT_EQ(EXT_DATA_CONTROL_SOURCE_V1_ERROR_INVALID_OFFER, 1);
}

}  // namespace
