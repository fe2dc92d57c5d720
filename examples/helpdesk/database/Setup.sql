-- Tables and first rows of the help desk. The program runs this script at every start
-- (metadata setting DatabaseSetupScript), in one transaction, so every statement leaves
-- an existing database as it is. Identities start above the seed rows' explicit IDs.
-- A reference's constraint is named with the message a refused delete shows (metadata
-- setting UseConstraintNameAsMessage).

CREATE TABLE IF NOT EXISTS [Customer] (
    [ID] int IDENTITY(1000, 1) PRIMARY KEY,
    [Name] varchar(100) NOT NULL,
    [Email] varchar(100) NULL,
    [Phone] varchar(30) NULL
);

CREATE TABLE IF NOT EXISTS [Agent] (
    [ID] int IDENTITY(1000, 1) PRIMARY KEY,
    [Name] varchar(60) NOT NULL,
    [Email] varchar(100) NULL,
    [IsActive] int NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS [Ticket] (
    [ID] int IDENTITY(1000, 1) PRIMARY KEY,
    [Subject] varchar(120) NOT NULL,
    [Customer] int NOT NULL,
    [Assignee] int NULL,
    [Status] int NOT NULL DEFAULT 1,
    [Priority] int NOT NULL DEFAULT 2,
    [OpenedDate] datetime NOT NULL,
    [Description] varchar(1000) NULL,
    CONSTRAINT [The customer has tickets] FOREIGN KEY ([Customer]) REFERENCES [Customer] ([ID]),
    CONSTRAINT [The agent has tickets] FOREIGN KEY ([Assignee]) REFERENCES [Agent] ([ID])
);

CREATE TABLE IF NOT EXISTS [TicketComment] (
    [ID] int IDENTITY(1000, 1) PRIMARY KEY,
    [Ticket] int NOT NULL,
    [CommentDate] datetime NOT NULL,
    [Author] varchar(60) NOT NULL,
    [Text] varchar(1000) NOT NULL,
    CONSTRAINT [The ticket has comments] FOREIGN KEY ([Ticket]) REFERENCES [Ticket] ([ID])
);

INSERT INTO [EnumValues] ([EnumName], [ID], [Value])
SELECT [EnumName], [ID], [Value] FROM (
    SELECT 'TicketStatus' As [EnumName], 1 As [ID], 'New' As [Value]
    UNION ALL SELECT 'TicketStatus', 2, 'In progress'
    UNION ALL SELECT 'TicketStatus', 3, 'Waiting for customer'
    UNION ALL SELECT 'TicketStatus', 4, 'Resolved'
    UNION ALL SELECT 'TicketStatus', 5, 'Closed'
    UNION ALL SELECT 'TicketPriority', 1, 'Low'
    UNION ALL SELECT 'TicketPriority', 2, 'Normal'
    UNION ALL SELECT 'TicketPriority', 3, 'High'
    UNION ALL SELECT 'TicketPriority', 4, 'Urgent'
) [New]
WHERE NOT EXISTS (SELECT 1 FROM [EnumValues] [E]
                  WHERE [E].[EnumName] = [New].[EnumName] AND [E].[ID] = [New].[ID]);

INSERT INTO [Customer] ([ID], [Name], [Email], [Phone])
SELECT [ID], [Name], [Email], [Phone] FROM (
    SELECT 1 As [ID], 'Northwind Traders' As [Name], 'it@northwind.example' As [Email], '+44 20 7946 0101' As [Phone]
    UNION ALL SELECT 2, 'Blue Harbor Hotels', 'support@blueharbor.example', '+1 206 555 0143'
    UNION ALL SELECT 3, 'Greenfield School', 'office@greenfield.example', NULL
    UNION ALL SELECT 4, 'Meridian Logistics', 'helpdesk@meridian.example', '+49 40 555 2280'
) [Seed]
WHERE NOT EXISTS (SELECT 1 FROM [Customer]);

INSERT INTO [Agent] ([ID], [Name], [Email], [IsActive])
SELECT [ID], [Name], [Email], [IsActive] FROM (
    SELECT 1 As [ID], 'Alice Morgan' As [Name], 'alice@helpdesk.example' As [Email], 1 As [IsActive]
    UNION ALL SELECT 2, 'Ben Carter', 'ben@helpdesk.example', 1
    UNION ALL SELECT 3, 'Chloe Nguyen', 'chloe@helpdesk.example', 1
    UNION ALL SELECT 4, 'Daniel Ortiz', 'daniel@helpdesk.example', 0
) [Seed]
WHERE NOT EXISTS (SELECT 1 FROM [Agent]);

INSERT INTO [Ticket] ([ID], [Subject], [Customer], [Assignee], [Status], [Priority], [OpenedDate], [Description])
SELECT [ID], [Subject], [Customer], [Assignee], [Status], [Priority], [OpenedDate], [Description] FROM (
    SELECT 1 As [ID], 'Cannot print invoices' As [Subject], 1 As [Customer], 1 As [Assignee], 2 As [Status], 3 As [Priority], convert(datetime, '2024-05-06 00:00:00', 120) As [OpenedDate], 'The printer in accounts stopped after the update.' As [Description]
    UNION ALL SELECT 2, 'Wi-Fi drops in the lobby', 2, 2, 1, 2, convert(datetime, '2024-05-07 00:00:00', 120), NULL
    UNION ALL SELECT 3, 'New laptop for a teacher', 3, NULL, 1, 1, convert(datetime, '2024-05-08 00:00:00', 120), 'Set up with the school image.'
    UNION ALL SELECT 4, 'Tracking page shows an error', 4, 3, 3, 4, convert(datetime, '2024-05-09 00:00:00', 120), NULL
    UNION ALL SELECT 5, 'Password reset for the front desk', 2, 1, 5, 2, convert(datetime, '2024-05-10 00:00:00', 120), NULL
) [Seed]
WHERE NOT EXISTS (SELECT 1 FROM [Ticket]);

INSERT INTO [TicketComment] ([ID], [Ticket], [CommentDate], [Author], [Text])
SELECT [ID], [Ticket], [CommentDate], [Author], [Text] FROM (
    SELECT 1 As [ID], 1 As [Ticket], convert(datetime, '2024-05-06 00:00:00', 120) As [CommentDate], 'Alice Morgan' As [Author], 'Asked for the printer model.' As [Text]
    UNION ALL SELECT 2, 1, convert(datetime, '2024-05-07 00:00:00', 120), 'Northwind Traders', 'It is the LaserJet on the second floor.'
    UNION ALL SELECT 3, 4, convert(datetime, '2024-05-09 00:00:00', 120), 'Chloe Nguyen', 'Waiting for a screenshot of the error.'
) [Seed]
WHERE NOT EXISTS (SELECT 1 FROM [TicketComment]);
