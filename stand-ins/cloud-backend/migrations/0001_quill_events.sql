-- The copy of the study record: one row per event and user, readable only by its user
-- and written only through quill_push_events.

create table public.quill_events (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  ts timestamptz not null,
  context text not null,
  type text not null,
  task_id text,
  session_id text,
  payload jsonb not null default '{}'::jsonb,
  server_seq bigint not null,
  -- An id is unique per user, not across users: two accounts never collide.
  primary key (user_id, id),
  unique (user_id, server_seq)
);

-- The last sequence number handed out per user. Its row is locked by each push until
-- that push commits, so one user's pushes number their rows in turn and become visible
-- in that order: a pull that has seen number n never misses a row numbered below n
-- that a slower push commits later.
create table public.quill_event_counters (
  user_id uuid primary key references auth.users (id) on delete cascade,
  last_seq bigint not null default 0
);

alter table public.quill_events enable row level security;
alter table public.quill_event_counters enable row level security;

create policy quill_events_read_own on public.quill_events
  for select to authenticated
  using (user_id = (select auth.uid()));

revoke all on public.quill_events from anon, authenticated;
revoke all on public.quill_event_counters from anon, authenticated;
grant select on public.quill_events to authenticated;

create function public.quill_push_events(p_events jsonb)
returns integer
language plpgsql
security definer
set search_path = public, pg_temp
as $$
declare
  me uuid := auth.uid();
  seq bigint;
  event jsonb;
  stored integer := 0;
begin
  if me is null then
    raise exception 'not signed in' using errcode = '42501';
  end if;
  if jsonb_typeof(p_events) is distinct from 'array' then
    raise exception 'p_events must be an array' using errcode = '22023';
  end if;

  insert into quill_event_counters as counter (user_id) values (me)
    on conflict (user_id) do update set last_seq = counter.last_seq
    returning last_seq into seq;

  for event in select value from jsonb_array_elements(p_events) loop
    -- A batch sent again after a failed sync is accepted without a second copy.
    continue when exists (select 1 from quill_events where user_id = me and id = event ->> 'id');
    seq := seq + 1;
    insert into quill_events (user_id, id, ts, context, type, task_id, session_id, payload, server_seq)
    values (
      me,
      event ->> 'id',
      (event ->> 'ts')::timestamptz,
      event ->> 'context',
      event ->> 'type',
      event ->> 'taskId',
      event ->> 'sessionId',
      coalesce(nullif(event -> 'payload', 'null'::jsonb), '{}'::jsonb),
      seq
    );
    stored := stored + 1;
  end loop;

  update quill_event_counters set last_seq = seq where user_id = me;
  return stored;
end
$$;

revoke all on function public.quill_push_events(jsonb) from public;
grant execute on function public.quill_push_events(jsonb) to authenticated;
