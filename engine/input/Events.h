// Input events: touches (in design points, y up), keys and acceleration samples.
#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

class Touch : public Ref {
public:
    Touch(int id, Vec2 location) : m_id(id), m_location(location), m_previous(location), m_start(location) {}
    int id() const { return m_id; }
    Vec2 location() const { return m_location; }
    Vec2 previousLocation() const { return m_previous; }
    Vec2 startLocation() const { return m_start; }
    Vec2 delta() const { return m_location - m_previous; }
    void moveTo(Vec2 location) {
        m_previous = m_location;
        m_location = location;
    }

private:
    int m_id;
    Vec2 m_location, m_previous, m_start;
};

enum class KeyCode { Back, Menu, Other };

struct Acceleration {
    double x = 0, y = 0, z = 0;
    double timestamp = 0;
};

// Handed to every listener call; a listener may stop the event from going further.
class Event {
public:
    enum class Type { Touch, Keyboard, Acceleration };
    explicit Event(Type type) : m_type(type) {}
    Type type() const { return m_type; }
    void stopPropagation() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }

private:
    Type m_type;
    bool m_stopped = false;
};

} // namespace engine
