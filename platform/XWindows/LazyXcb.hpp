// The X protocol library and its shared-memory extension, loaded when a program first connects
// to an X server (LazyLibrary.hpp).
#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "LazyLibrary.hpp"

// Each macro bears the name of the function it replaces. The preprocessor does not expand a name
// again inside its own expansion, so the inner one still means the declaration from the xcb
// headers, which therefore have to be included above. Only a name followed by parentheses is
// redirected. Arguments are expanded first, so a request nested in its reply call is redirected
// too.
#define xcb_change_property(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_change_property)(__VA_ARGS__)
#define xcb_change_window_attributes(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_change_window_attributes)(__VA_ARGS__)
#define xcb_configure_window(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_configure_window)(__VA_ARGS__)
#define xcb_connect(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_connect)(__VA_ARGS__)
// xcb_connect returns a connection object even when it fails, so this call, not a null test, tells
// whether the display opened.
#define xcb_connection_has_error(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_connection_has_error)(__VA_ARGS__)
#define xcb_convert_selection(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_convert_selection)(__VA_ARGS__)
#define xcb_create_gc(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_create_gc)(__VA_ARGS__)
#define xcb_create_window(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_create_window)(__VA_ARGS__)
#define xcb_delete_property(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_delete_property)(__VA_ARGS__)
// The iterator helpers only walk data already received and send nothing, but they are functions of
// the library too and need their entries.
#define xcb_depth_next(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_depth_next)(__VA_ARGS__)
#define xcb_depth_visuals_iterator(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_depth_visuals_iterator)(__VA_ARGS__)
#define xcb_destroy_window(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_destroy_window)(__VA_ARGS__)
#define xcb_disconnect(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_disconnect)(__VA_ARGS__)
#define xcb_flush(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_flush)(__VA_ARGS__)
#define xcb_format_next(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_format_next)(__VA_ARGS__)
#define xcb_generate_id(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_generate_id)(__VA_ARGS__)
#define xcb_get_atom_name(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_atom_name)(__VA_ARGS__)
// The name lies inside the reply and has no terminating zero, so it is read together with its
// length and only while the reply is held.
#define xcb_get_atom_name_name(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_atom_name_name)(__VA_ARGS__)
#define xcb_get_atom_name_name_length(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_atom_name_name_length)(__VA_ARGS__)
#define xcb_get_atom_name_reply(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_atom_name_reply)(__VA_ARGS__)
// The answer is cached by the connection and must not be freed, unlike the replies. Its second
// argument is the address of the extension's identity, which the last macro supplies.
#define xcb_get_extension_data(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_extension_data)(__VA_ARGS__)
#define xcb_get_file_descriptor(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_file_descriptor)(__VA_ARGS__)
#define xcb_get_input_focus(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_input_focus)(__VA_ARGS__)
// Replies are allocated for the caller, who frees them. PutPixels uses this one purely as a round
// trip: once it arrives, the server has handled the requests sent before it.
#define xcb_get_input_focus_reply(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_input_focus_reply)(__VA_ARGS__)
#define xcb_get_keyboard_mapping(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_keyboard_mapping)(__VA_ARGS__)
// Points into the reply, so LoadKeyboardMap copies the symbols before the reply is freed.
#define xcb_get_keyboard_mapping_keysyms(...) \
  ZEL_LAZY_CALL("libxcb.so.1", xcb_get_keyboard_mapping_keysyms)(__VA_ARGS__)
#define xcb_get_keyboard_mapping_keysyms_length(...) \
  ZEL_LAZY_CALL("libxcb.so.1", xcb_get_keyboard_mapping_keysyms_length)(__VA_ARGS__)
#define xcb_get_keyboard_mapping_reply(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_keyboard_mapping_reply)(__VA_ARGS__)
// Counts units of four bytes, so a result of 65535 means 262140 bytes; PutPixels multiplies
// accordingly.
#define xcb_get_maximum_request_length(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_maximum_request_length)(__VA_ARGS__)
#define xcb_get_property(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_property)(__VA_ARGS__)
#define xcb_get_property_reply(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_property_reply)(__VA_ARGS__)
#define xcb_get_property_value(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_property_value)(__VA_ARGS__)
#define xcb_get_property_value_length(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_property_value_length)(__VA_ARGS__)
#define xcb_get_selection_owner(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_selection_owner)(__VA_ARGS__)
#define xcb_get_selection_owner_reply(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_selection_owner_reply)(__VA_ARGS__)
#define xcb_get_setup(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_get_setup)(__VA_ARGS__)
#define xcb_intern_atom(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_intern_atom)(__VA_ARGS__)
#define xcb_intern_atom_reply(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_intern_atom_reply)(__VA_ARGS__)
#define xcb_map_window(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_map_window)(__VA_ARGS__)
#define xcb_poll_for_event(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_poll_for_event)(__VA_ARGS__)
// Returns only events already read from the socket, while xcb_poll_for_event also reads from it.
// RepeatFollows relies on this to look ahead.
#define xcb_poll_for_queued_event(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_poll_for_queued_event)(__VA_ARGS__)
#define xcb_put_image(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_put_image)(__VA_ARGS__)
// Waits for the outcome of a request sent in its checked form and returns null on success; an
// error it returns is the caller's to free.
#define xcb_request_check(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_request_check)(__VA_ARGS__)
#define xcb_screen_allowed_depths_iterator(...) \
  ZEL_LAZY_CALL("libxcb.so.1", xcb_screen_allowed_depths_iterator)(__VA_ARGS__)
#define xcb_screen_next(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_screen_next)(__VA_ARGS__)
#define xcb_send_event(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_send_event)(__VA_ARGS__)
#define xcb_set_selection_owner(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_set_selection_owner)(__VA_ARGS__)
#define xcb_setup_pixmap_formats_iterator(...) \
  ZEL_LAZY_CALL("libxcb.so.1", xcb_setup_pixmap_formats_iterator)(__VA_ARGS__)
#define xcb_setup_roots_iterator(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_setup_roots_iterator)(__VA_ARGS__)
#define xcb_visualtype_next(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_visualtype_next)(__VA_ARGS__)
// Blocks until an event comes and returns null when the connection breaks, which NextEvent then
// tests for.
#define xcb_wait_for_event(...) ZEL_LAZY_CALL("libxcb.so.1", xcb_wait_for_event)(__VA_ARGS__)
// The shared-memory calls live in a library of their own, so the entries from here on name that
// one. The checked form lets Segment learn at once that the server refused the segment.
#define xcb_shm_attach_checked(...) ZEL_LAZY_CALL("libxcb-shm.so.0", xcb_shm_attach_checked)(__VA_ARGS__)
#define xcb_shm_detach(...) ZEL_LAZY_CALL("libxcb-shm.so.0", xcb_shm_detach)(__VA_ARGS__)
#define xcb_shm_put_image(...) ZEL_LAZY_CALL("libxcb-shm.so.0", xcb_shm_put_image)(__VA_ARGS__)
#define xcb_shm_query_version(...) ZEL_LAZY_CALL("libxcb-shm.so.0", xcb_shm_query_version)(__VA_ARGS__)
#define xcb_shm_query_version_reply(...) ZEL_LAZY_CALL("libxcb-shm.so.0", xcb_shm_query_version_reply)(__VA_ARGS__)

// The extension's identity is data of its library.
#define xcb_shm_id (*static_cast<xcb_extension_t*>(::ZelPlatform::Windows::detail::LazySymbol("libxcb-shm.so.0", "xcb_shm_id")))
